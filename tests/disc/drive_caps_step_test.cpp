// The drive's capabilities at the end of INFO, on simulated drives: the two
// commands as they are sent, the paging through the commands map, and the
// lines after everything else the report holds.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/headless_form.h"
#include "disc/drive_caps.h"
#include "drive_fixtures.h"
#include "support/sim_bus.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Descriptor;
using testing::DriveBytes;

constexpr const char* kNotReady = R"({"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"})";
constexpr const char* kInvalidField = R"({"sense": "70 00 05 00 00 00 00 0a 00 00 00 00 24 00"})";

std::string Hex(const DriveBytes& bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{}{:02x}", out.empty() ? "" : " ", b);
  return out;
}
std::string Data(const DriveBytes& bytes) { return fmt::format(R"({{"data": "{}"}})", Hex(bytes)); }

// A drive without a disc that answers the given commands.
std::string EmptyDrive(const std::string& commands) {
  return fmt::format(R"({{"adapters": [{{"devices": [{{"target": 1, "inquiry": {{"data": "{}"}},
      "read_capacity": {}, "commands": {{{}}}}}]}}]}})",
                     testing::InquiryHex(5, "QEMU", "QEMU DVD-ROM", "2.5+"), kNotReady, commands);
}

struct Rig {
  explicit Rig(const std::string& json) : sim(testing::SimBus(json)), program{*sim, *sim} {
    app::StartUp(form, program);
    sim->ClearSent();
    app::InfoCommand(form, program);
  }
  std::unique_ptr<scsi::SimulatedManager> sim;
  app::Program program;
  app::HeadlessForm form;
};

TEST(DriveCapabilitiesStep, FollowsEveryInfoWithItsTwoCommands) {
  Rig rig(EmptyDrive(fmt::format(R"("46": {}, "5a": {})", Data(testing::QemuScsiCdFeatures(0)),
                                 Data(testing::QemuScsiCdCapabilities()))));
  const auto sent = rig.sim->SentCommands();
  ASSERT_EQ(sent.size(), 3u);  // READ CAPACITY said "Drive not ready"
  EXPECT_THAT(std::vector<std::uint8_t>(sent[1].CDBByte, sent[1].CDBByte + 10),
              ElementsAre(0x46, 0x00, 0x00, 0x00, 0, 0, 0, 0x03, 0xE8, 0));
  EXPECT_THAT(std::vector<std::uint8_t>(sent[2].CDBByte, sent[2].CDBByte + 10),
              ElementsAre(0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0x01, 0x00, 0));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(sent[i].SRB_CDBLen, 10);
    EXPECT_EQ(sent[i].SRB_Lun, 0);
    EXPECT_EQ(sent[i].SRB_Target, 1);
  }
  EXPECT_EQ(sent[1].SRB_BufLen, 1000u);
  EXPECT_EQ(sent[2].SRB_BufLen, 256u);
  EXPECT_THAT(rig.form.report, ElementsAre("Drive not ready", "", "Drive Interface - SCSI", "Drive Loading - Tray",
                                           "Drive Buffer - 2048 KB", "Drive Profiles - DVD-ROM, CD-ROM",
                                           "Drive Writes - None"));
  ASSERT_TRUE(rig.program.drive);
  EXPECT_EQ(rig.program.drive->page->maxReadKbps, 8800u);
}

// QEMU's two drives as the end-to-end run meets them, with a CD and with a
// DVD-sized image: the SCSI drive answers its 40 bytes to both GET
// CONFIGURATIONs; the ATAPI drive its profile list.
TEST(DriveCapabilitiesStep, QemuDrives) {
  struct Case {
    const char* what;
    std::string commands;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"SCSI, a CD", fmt::format(R"("46": {}, "5a": {})", Data(testing::QemuScsiCdFeatures(0x08)),
                                 Data(testing::QemuScsiCdCapabilities())),
       {"", "Drive Interface - SCSI", "Drive Loading - Tray", "Drive Buffer - 2048 KB",
        "Drive Profiles - DVD-ROM, CD-ROM (current: CD-ROM)", "Drive Writes - None"}},
      {"SCSI, a DVD", fmt::format(R"("46": {}, "5a": {})", Data(testing::QemuScsiCdFeatures(0x10)),
                                  Data(testing::QemuScsiCdCapabilities())),
       {"", "Drive Interface - SCSI", "Drive Loading - Tray", "Drive Buffer - 2048 KB",
        "Drive Profiles - DVD-ROM, CD-ROM (current: DVD-ROM)", "Drive Writes - None"}},
      {"ATAPI, a CD", fmt::format(R"("46 00 00 00": {}, "46": {}, "5a": {})", Data(testing::QemuAtapiFeatures(0x08)),
                                  kInvalidField, Data(testing::QemuAtapiCapabilities())),
       {"", "Drive Loading - Tray", "Drive Buffer - 512 KB", "Drive Profiles - DVD-ROM, CD-ROM (current: CD-ROM)",
        "Drive Writes - None"}},
      {"ATAPI, a DVD", fmt::format(R"("46 00 00 00": {}, "46": {}, "5a": {})", Data(testing::QemuAtapiFeatures(0x10)),
                                   kInvalidField, Data(testing::QemuAtapiCapabilities())),
       {"", "Drive Loading - Tray", "Drive Buffer - 512 KB", "Drive Profiles - DVD-ROM, CD-ROM (current: DVD-ROM)",
        "Drive Writes - None"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(EmptyDrive(c.commands));
    ASSERT_GE(rig.form.report.size(), 1u);
    EXPECT_THAT(std::vector<std::string>(rig.form.report.begin() + 1, rig.form.report.end()),
                ElementsAreArray(c.lines));
  }
}

TEST(DriveCapabilitiesStep, PagesThroughTheCommandsMap) {
  // A writer whose list needs two rounds: the first answer is cut at 1000
  // bytes; the second starts after the last feature the first held whole.
  std::vector<DriveBytes> list = {testing::ProfileList({0x001B, 0x0010, 0x0008}, {0x0010}),
                                  Descriptor(0x0001, 0x0B, {0, 0, 0, 7, 1, 0, 0, 0}),
                                  Descriptor(0x0003, 0x0B, {0x29, 0, 0, 0}), Descriptor(0x002B, 0x00, {0x01, 0, 0, 0})};
  // Vendor features of 128 bytes: FF00h to FF06h end by byte 948, FF07h would end at 1076.
  for (unsigned code = 0xFF00; code < 0xFF08; ++code) list.push_back(Descriptor(code, 0x03, DriveBytes(124, 0)));
  const DriveBytes first = testing::FeatureAnswer(0x0010, list);
  std::vector<DriveBytes> rest(list.begin() + 11, list.end());
  const DriveBytes second = testing::FeatureAnswer(0x0010, rest);
  Rig rig(EmptyDrive(fmt::format(R"("46 00 00 00": {}, "46 00 ff 07": {})", Data(first), Data(second))));
  const auto sent = rig.sim->SentCommands();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].CDBByte[2], 0xFF);
  EXPECT_EQ(sent[2].CDBByte[3], 0x07);
  ASSERT_TRUE(rig.program.drive);
  EXPECT_EQ(rig.program.drive->features.size(), 12u);
  EXPECT_THAT(rig.form.report,
              ElementsAre("Drive not ready", "", "Drive Interface - Serial ATAPI", "Drive Loading - Tray",
                          "Drive Profiles - DVD+R, DVD-ROM, CD-ROM (current: DVD-ROM)", "Drive Writes - DVD+R"));
}

TEST(DriveCapabilitiesStep, WritesNothingWhenTheDriveAnswersNeither) {
  for (const std::string& commands : {std::string(), fmt::format(R"("46": {}, "5a": {})", kInvalidField, kInvalidField),
                                      // a header without a descriptor, and another page
                                      fmt::format(R"("46": {{"data": "00 00 00 04 00 00 00 08"}}, "5a": {})",
                                                  Data({0x00, 0x0a, 0, 0, 0, 0, 0, 0, 0x0e, 0x02, 0, 0}))}) {
    SCOPED_TRACE(commands);
    Rig rig(EmptyDrive(commands));
    EXPECT_THAT(rig.form.report, ElementsAre("Drive not ready"));
    EXPECT_FALSE(rig.program.drive);
  }
}

// After a DVD's media lines: one empty line, then the drive's.
TEST(DriveCapabilitiesStep, ComesAfterTheMediaLines) {
  const std::string json = fmt::format(
      R"({{"adapters": [{{"devices": [{{"target": 1, "inquiry": {{"data": "{}"}},
      "read_capacity": {}, "commands": {{"46 01": {{"data": "00 00 00 04 00 00 00 10"}},
      "46 00": {}, "5a": {}}}}}]}}]}})",
      testing::InquiryHex(5, "VENDOR", "DVD", "1.0"), kInvalidField, Data(testing::QemuScsiCdFeatures(0x10)),
      Data(testing::QemuScsiCdCapabilities()));
  Rig rig(json);
  EXPECT_THAT(rig.form.report,
              ElementsAre("Request can't perform", "", "Media Profile - DVD-ROM", "", "Drive Interface - SCSI",
                          "Drive Loading - Tray", "Drive Buffer - 2048 KB",
                          "Drive Profiles - DVD-ROM, CD-ROM (current: DVD-ROM)", "Drive Writes - None"));
  EXPECT_TRUE(rig.program.medium);
}

// The serial number, as the watch asks it at every rescan: feature 0108h
// alone, found wherever it stands in the answer; the whole list, paged, only
// where the drive refuses that or its answer runs on without it.
TEST(ReadDriveSerial, AsksForTheOneFeature) {
  const DriveBytes serial = Descriptor(0x0108, 0x03, testing::Text("SN 42   "));
  // Features 0100h to 0107h of 128 bytes: with the header, 0100h to 0106h
  // end by byte 904 and 0107h would end at 1032, so 0108h is not in the
  // first 1000 bytes of the whole list.
  std::vector<DriveBytes> longList;
  for (unsigned code = 0x0100; code < 0x0108; ++code) longList.push_back(Descriptor(code, 0x03, DriveBytes(124, 0)));
  longList.push_back(serial);
  const DriveBytes longFirst = testing::FeatureAnswer(0, longList);
  const DriveBytes longRest = testing::FeatureAnswer(0, {longList[7], serial});
  const std::string whole = Data(testing::FeatureAnswer(
      0, {testing::ProfileList({0x0008}, {0x0008}), Descriptor(0x0001, 0x0B, {0, 0, 0, 2}), serial}));
  struct Case {
    const char* what;
    std::string commands;
    std::optional<std::string> serial;
    std::vector<std::string> sent;  // each command's bytes 0-3
  };
  const Case cases[] = {
      {"the feature alone", fmt::format(R"("46 02 01 08": {}, "46 00": {})", Data(testing::FeatureAnswer(0, {serial})),
                                        whole),
       "SN 42", {"46 02 01 08"}},
      {"the request type ignored: the whole list", fmt::format(R"("46": {})", whole), "SN 42", {"46 02 01 08"}},
      {"no serial number", fmt::format(R"("46 02": {{"data": "00 00 00 04 00 00 00 08"}}, "46 00": {})", whole),
       std::nullopt, {"46 02 01 08"}},
      {"the request refused: paged", fmt::format(R"("46 02": {}, "46 00": {})", kInvalidField, whole), "SN 42",
       {"46 02 01 08", "46 00 00 00"}},
      {"the request type ignored, the serial past 1000 bytes",
       fmt::format(R"("46 02": {0}, "46 00 00 00": {0}, "46 00 01 07": {1})", Data(longFirst), Data(longRest)),
       "SN 42", {"46 02 01 08", "46 00 00 00", "46 00 01 07"}},
      {"held by another program", fmt::format(R"("46": {{"status": "busy"}})"), std::nullopt, {"46 02 01 08"}},
      {"gone", fmt::format(R"("46": {{"status": "error"}})"), std::nullopt, {"46 02 01 08"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sim = testing::SimBus(EmptyDrive(c.commands));
    EXPECT_EQ(disc::ReadDriveSerial(*sim, 0, 1), c.serial);
    std::vector<std::string> sent;
    for (const auto& b : sim->SentCommands()) sent.push_back(Hex({b.CDBByte, b.CDBByte + 4}));
    EXPECT_EQ(sent, c.sent);
  }
}

}  // namespace
}  // namespace orvane
