#include "watch/relocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::watch {
namespace {



scsi::DiskDevices Drive(const char* name, std::uint16_t ha, std::uint16_t target) {
  scsi::DiskDevices d;
  d.HostAdapter = ha;
  d.TargetId = target;
  d.DeviceType = 5;
  d.DeviceName = name;
  return d;
}

TEST(FindWatchedDrives, SameDriveAtTheSamePlaceOrANewOne) {
  const scsi::DiskDevices a10 = Drive("A", 1, 0), a20 = Drive("A", 2, 0), a22 = Drive("A", 2, 2), b30 = Drive("B", 3, 0),
                          b40 = Drive("B", 4, 0), b41 = Drive("B", 4, 1), a30 = Drive("A", 3, 0);
  using Found = std::vector<std::optional<std::size_t>>;
  struct Case {
    const char* what;
    scsi::CdromDrives watched, before, now;
    Found found;
  };
  const Case cases[] = {
      {"nothing moved", {a10, b30}, {a10, b30}, {a10, b30}, {0, 1}},
      {"still gone", {b30}, {a10, b30}, {a10}, {std::nullopt}},
      {"back at its place", {b30}, {a10}, {a10, b30}, {1}},
      {"back on a new host", {b30}, {a10}, {a10, b40}, {1}},
      // An identical drive that was there all along is not taken for it.
      {"back beside an identical drive", {a20}, {a22}, {a22, a10}, {1}},
      {"only the identical drive", {a20}, {a22}, {a22}, {std::nullopt}},
      // A renumbering moves a drive that stayed to a place another held.
      {"renumbered into a freed place", {a20, b40}, {a20, b40, a22}, {a22, b30}, {std::nullopt, 1}},
      {"two identical drives, one moved", {b40, b41}, {b40}, {b40, b30}, {0, 1}},
      {"no index twice", {b40, b41}, {}, {b30}, {0, std::nullopt}},
      // Another drive now where the watched one was: never taken for it.
      {"another drive at its old place", {b30}, {b30}, {a30, b40}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindWatchedDrives(c.watched, c.before, c.now), c.found);
  }
}

// Identical drives told apart by what the system calls them. Two identical
// drives on hosts 6 and 7; the one on host 6 is unplugged, and the scan gives
// the one on host 7 adapter 6, where the first was: it is found by its
// identity, the first is gone, and when the first comes back on host 8 it is
// found there, also where the second stood before.
TEST(FindWatchedDrives, IdenticalDrivesKeepTheirIdentity) {
  const scsi::DiskDevices a6 = Drive("A", 6, 0), a7 = Drive("A", 7, 0);
  using Found = std::vector<std::optional<std::size_t>>;
  using Marks = std::vector<DriveMarks>;
  const DriveMarks host6{"6:0:0:0", ""}, host7{"7:0:0:0", ""}, host8{"8:0:0:0", ""};
  struct Case {
    const char* what;
    scsi::CdromDrives watched;
    Marks watchedMarks;
    scsi::CdromDrives before;
    Marks beforeMarks;
    scsi::CdromDrives now;
    Marks nowMarks;
    Found found;
  };
  const Case cases[] = {
      {"the first unplugged, the second renumbered into its place", {a6, a7}, {host6, host7}, {a6, a7},
       {host6, host7}, {a6}, {host7}, {std::nullopt, 0}},
      {"the first back on a new host", {a6, a6}, {host6, host7}, {a6}, {host7}, {a6, a7}, {host7, host8}, {1, 0}},
      // The scan that saw the first go came after it was back: the second
      // stood at its new place in `before`.
      {"the first back where the second stood", {a6, a6}, {host6, host7}, {a6, a7}, {host6, host7}, {a6, a7},
       {host7, host8}, {1, 0}},
      // Without identities, only places and names: the first pass is all there is.
      {"no identities", {a6, a7}, {{}, {}}, {a6, a7}, {{}, {}}, {a6}, {{}}, {0, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindWatchedDrives(c.watched, c.watchedMarks, c.before, c.beforeMarks, c.now, c.nowMarks), c.found);
  }
}

// The serial numbers the drives answer: the system gives a freed host number
// to the next host, and a drive plugged in elsewhere keeps its serial number.
TEST(FindWatchedDrives, SerialNumbersTellIdenticalDrivesApart) {
  const scsi::DiskDevices a6 = Drive("A", 6, 0), a7 = Drive("A", 7, 0), a8 = Drive("A", 8, 0);
  using Found = std::vector<std::optional<std::size_t>>;
  using Marks = std::vector<DriveMarks>;
  struct Case {
    const char* what;
    Marks watched;
    scsi::CdromDrives before, now;
    Marks nowMarks;
    Found found;
  };
  const Case cases[] = {
      {"another drive on the host number it had", {{"6:0:0:0", "S1"}}, {a6}, {a6}, {{"6:0:0:0", "S2"}},
       {std::nullopt}},
      {"itself on the host number it had", {{"6:0:0:0", "S1"}}, {a6}, {a6}, {{"6:0:0:0", "S1"}}, {0}},
      {"back on a new host where an identical drive stood", {{"6:0:0:0", "S1"}}, {a6, a7}, {a7, a8},
       {{"7:0:0:0", "S2"}, {"8:0:0:0", "S1"}}, {1}},
      // The identical drive that stayed is never taken for the one that left.
      {"gone, an identical drive left", {{"6:0:0:0", "S1"}, {"7:0:0:0", "S2"}}, {a6, a7}, {a6},
       {{"7:0:0:0", "S2"}}, {std::nullopt, 0}},
      {"a drive that answers no serial number: by its identity", {{"6:0:0:0", "S1"}}, {a6}, {a6}, {{"6:0:0:0", ""}},
       {0}},
      // Bridges that give every unit the same serial number: the unit that
      // was there all along is not taken for the one that went.
      {"the same serial number on an identical drive that stayed", {{"6:0:0:0", "S1"}}, {a6, a7}, {a7},
       {{"7:0:0:0", "S1"}}, {std::nullopt}},
      // Two watched drives come back at once: each by its serial number.
      {"two back at once", {{"6:0:0:0", "S1"}, {"7:0:0:0", "S2"}}, {}, {a7, a8},
       {{"9:0:0:0", "S2"}, {"8:0:0:0", "S1"}}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scan before: each drive's identity its host's number, as here.
    Marks beforeMarks;
    for (const auto& d : c.before) beforeMarks.push_back({std::to_string(d.HostAdapter) + ":0:0:0", ""});
    EXPECT_EQ(FindWatchedDrives(scsi::CdromDrives(c.watched.size(), a6), c.watched, c.before, beforeMarks, c.now,
                                c.nowMarks),
              c.found);
  }
}

}  // namespace
}  // namespace orvane::watch
