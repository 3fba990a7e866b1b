#include "report/drive_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace orvane::report {
namespace {

using ::testing::ElementsAre;

// A platform that names the drive at 0:1 /dev/sr0 and /dev/sg1.
class NamedDrives final : public scsi::Drives {
 public:
  scsi::Wnaspi32& Manager() override { std::abort(); }
  scsi::Win32& Platform() override { std::abort(); }
  std::vector<std::string> PermissionHints() const override { return {}; }
  std::vector<std::string> DeviceNames(int ha, int target) const override {
    if (ha == 0 && target == 1) return {"/dev/sr0", "/dev/sg1"};
    return {};
  }
  std::optional<std::pair<int, int>> FindDevice(std::string_view name) const override {
    if (name == "/dev/sr0" || name == "/dev/sg1" || name == "/dev/cdrom") return std::pair(0, 1);
    return std::nullopt;
  }
};

scsi::DiskDevices Drive(std::uint16_t ha, std::uint16_t target, std::string name) {
  scsi::DiskDevices d;
  d.HostAdapter = ha;
  d.TargetId = target;
  d.DeviceType = scsi::kCdromDeviceType;
  d.DeviceName = std::move(name);
  return d;
}

const scsi::CdromDrives kEntries = [] {
  scsi::CdromDrives drives;
  drives.push_back(Drive(0, 1, "ORVSIM   CD-RW"));
  drives.push_back(Drive(2, 4, "ORVSIM   DVD-ROM"));
  drives.push_back(Drive(12, 0, "USB  DRIVE"));
  return drives;
}();

TEST(DriveChoice, NamedDrivesInTheOrderNamedEachOnce) {
  NamedDrives platform;
  const std::vector<std::pair<std::vector<std::string>, std::vector<int>>> cases = {
      {{}, {0, 1, 2}},
      {{"2:4"}, {1}},
      {{"[12:0]", "0:1"}, {2, 0}},
      {{"/dev/cdrom", "2:4", "/dev/sg1", "0:1"}, {0, 1}},
  };
  for (const auto& [named, indexes] : cases) {
    const auto chosen = ChooseDrives(kEntries, named, &platform);
    ASSERT_TRUE(std::holds_alternative<std::vector<int>>(chosen)) << std::get<DriveChoiceError>(chosen).message;
    EXPECT_EQ(std::get<std::vector<int>>(chosen), indexes);
  }
}

TEST(DriveChoice, ADriveNotOfferedIsRefusedWithTheListOfThoseThatAre) {
  NamedDrives platform;
  for (const std::string name : {"0:2", "1:4", "/dev/sr1", "D:", "0:01x", "99999999999:0", "256:0", "0:256", ":"}) {
    const auto chosen = ChooseDrives(kEntries, {"0:1", name}, &platform);
    ASSERT_TRUE(std::holds_alternative<DriveChoiceError>(chosen)) << name;
    EXPECT_EQ(std::get<DriveChoiceError>(chosen).message,
              "--drive " + name +
                  ": no such CD-ROM drive. The drives offered:\n"
                  "   [0:1]  ORVSIM   CD-RW  (/dev/sr0, /dev/sg1)\n"
                  "   [2:4]  ORVSIM   DVD-ROM\n"
                  "   [12:0]  USB  DRIVE");
  }
  // On a simulated bus there are no device names, and with no drive there
  // is nothing to list.
  EXPECT_TRUE(std::holds_alternative<DriveChoiceError>(ChooseDrives(kEntries, {"/dev/sr0"}, nullptr)));
  const auto none = ChooseDrives({}, {"0:1"}, nullptr);
  EXPECT_EQ(std::get<DriveChoiceError>(none).message, "--drive 0:1: no such CD-ROM drive. No CD-ROM drive is offered.");
  // Control bytes in a name come back escaped.
  EXPECT_EQ(std::get<DriveChoiceError>(ChooseDrives({}, {"\x1b[2J"}, nullptr)).message,
            "--drive \\x1b[2J: no such CD-ROM drive. No CD-ROM drive is offered.");
}

TEST(DriveChoice, ParseDriveAddress) {
  EXPECT_EQ(ParseDriveAddress("1:0"), std::pair(1, 0));
  EXPECT_EQ(ParseDriveAddress("[10:7]"), std::pair(10, 7));
  for (const char* text : {"", "1", "1:", ":0", "[1:0", "1:0]", "a:b", "-1:0", "1:0:0", " 1:0"})
    EXPECT_EQ(ParseDriveAddress(text), std::nullopt) << text;
}

}  // namespace
}  // namespace orvane::report
