#include "report/relocation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::report {
namespace {

TEST(DriveName, TextAfterThePlace) {
  EXPECT_EQ(DriveName(" [3:0]  QEMU     QEMU CD-ROM      2.5+"), "  QEMU     QEMU CD-ROM      2.5+");
  EXPECT_EQ(DriveName(" [12:15]"), "");
  // Device text may hold brackets of its own: only the first pair is the place.
  EXPECT_EQ(DriveName(" [0:1]  ACME [X] DRIVE"), "  ACME [X] DRIVE");
  EXPECT_EQ(DriveName("no place"), "no place");
}

TEST(FindWatchedDrives, SameDriveAtTheSamePlaceOrANewOne) {
  const ScannedDrive a10{"A", 1, 0}, a20{"A", 2, 0}, a22{"A", 2, 2}, b30{"B", 3, 0}, b40{"B", 4, 0}, b41{"B", 4, 1};
  using Found = std::vector<std::optional<std::size_t>>;
  struct Case {
    const char* what;
    std::vector<ScannedDrive> watched, before, now;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindWatchedDrives(c.watched, c.before, c.now), c.found);
  }
}

}  // namespace
}  // namespace orvane::report
