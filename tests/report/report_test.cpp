#include "report/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"
#include "support/sim_bus.h"

namespace orvane::report {
namespace {

using ::testing::ElementsAre;

TEST(Report, JsonHasTheDocumentedShape) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  const auto doc = nlohmann::json::parse(ToJson(RunReport(sim, sim)));
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("status_log", "info_enabled", "drives"));
  EXPECT_TRUE(doc["info_enabled"].get<bool>());
  ASSERT_EQ(doc["drives"].size(), 9u);
  const auto& first = doc["drives"][0];
  EXPECT_EQ(first["entry"], " [0:1]  ORVSIM   CD-RW CRW-4816   1.20");
  EXPECT_EQ(first["host_adapter"], 0);
  EXPECT_EQ(first["target_id"], 1);
  EXPECT_EQ(first["report"][0], "->");
  EXPECT_EQ(first["gauge"], (nlohmann::json{{"max", 359775}, {"progress", 4660}, {"percent", 1}}));
  EXPECT_TRUE(first["error"].is_null());
  // The gauge's maximum carries over to the empty drive, whose INFO stops at READ CAPACITY.
  const auto& empty = doc["drives"][2];
  EXPECT_EQ(empty["report"], nlohmann::json::array({"Drive not ready", "", "Drive Interface - SCSI",
                                                    "Drive Loading - Tray", "Drive Buffer - 512 KB",
                                                    "Drive Profiles - DVD-ROM, CD-RW, CD-R, CD-ROM",
                                                    "Drive Writes - None"}));
  EXPECT_EQ(empty["gauge"], (nlohmann::json{{"max", 100}, {"progress", 0}, {"percent", 0}}));
  EXPECT_TRUE(first["medium"].is_null());
  const auto& dvdPlus = doc["drives"][4];
  EXPECT_EQ(dvdPlus["medium"], nlohmann::json::parse(R"({"profile": 27, "profile_name": "DVD+R", "book_type": 10,
      "layers": 1, "manufacturer_id": "MCC", "media_type_id": "004", "revision": 0,
      "manufacturer": "Mitsubishi Chemical Corp.", "write_speeds_kbps": [22160, 11080, 5540]})"));
  EXPECT_EQ(doc["drives"][7]["medium"]["profile_name"], "CD-ROM");
  // The audio CD-R, last: its tracks from READ TRACK INFORMATION; none from the drives without a disc.
  EXPECT_EQ(doc["drives"][8]["layout"]["source"], "track_information");
  EXPECT_EQ(doc["drives"][8]["layout"]["title"], "Songs from the Shelf");
  EXPECT_TRUE(empty["layout"].is_null());
  EXPECT_TRUE(doc["drives"][7]["medium"]["manufacturer_id"].is_null());

  // What each drive can do, disc or none.
  const auto& cdrw = doc["drives"][1]["drive"];
  EXPECT_EQ(cdrw["interface"], "SCSI");
  EXPECT_EQ(cdrw["loading"], "Tray");
  EXPECT_EQ(cdrw["profiles"], nlohmann::json::parse(R"([{"profile": 10, "name": "CD-RW", "current": true},
      {"profile": 9, "name": "CD-R", "current": false}, {"profile": 8, "name": "CD-ROM", "current": false}])"));
  EXPECT_EQ(cdrw["writes"], nlohmann::json::array({"CD-R", "CD-RW"}));
  EXPECT_EQ(cdrw["serial"], "C52A0193781");
  EXPECT_EQ(cdrw["firmware_date"], "2003-06-11 15:47:00");
  EXPECT_EQ(cdrw["buffer_kb"], 2048);
  EXPECT_EQ(cdrw["max_read_kbps"], 8467);
  EXPECT_EQ(cdrw["write_speeds_kbps"], nlohmann::json::array({8467, 7056, 5645, 2822}));
  EXPECT_EQ(cdrw["features"][0], nlohmann::json::parse(R"({"code": 0, "version": 0, "persistent": true,
      "current": true})"));
  EXPECT_EQ(cdrw["features"].back(), nlohmann::json::parse(R"({"code": 268, "version": 0, "persistent": true,
      "current": true})"));
  // The old CD-R writer has no GET CONFIGURATION: its page alone, which
  // gives its loading mechanism too.
  EXPECT_EQ(doc["drives"][3]["drive"], nlohmann::json::parse(R"({"interface": null, "loading": "Tray",
      "profiles": [], "writes": [], "serial": null, "firmware_date": null, "buffer_kb": 1024,
      "max_read_kbps": 8467, "write_speeds_kbps": [], "features": []})"));
  std::vector<std::string> driveKeys;
  const auto ordered = nlohmann::ordered_json::parse(ToJson(RunReport(sim, sim)));
  for (const auto& [key, value] : ordered["drives"][1]["drive"].items()) driveKeys.push_back(key);
  EXPECT_THAT(driveKeys, ElementsAre("interface", "loading", "profiles", "writes", "serial", "firmware_date",
                                     "buffer_kb", "max_read_kbps", "write_speeds_kbps", "features"));
}

TEST(Report, InstallationCheckFailedLeavesNoDrives) {
  auto sim = testing::SimBus(R"({"platform": {"windows_directory": "C:\\WINDOWS", "platform_id": 2,
      "files": ["C:\\WINDOWS\\system32\\wnaspi32.dll"]},
      "adapters": [{"devices": [{"target": 0, "inquiry": {"data": "05"}}]}]})");
  const BusReport r = RunReport(*sim, *sim);
  EXPECT_FALSE(r.infoEnabled);
  EXPECT_FALSE(r.managerReady);
  EXPECT_TRUE(r.drives.empty());
  ASSERT_EQ(r.statusLog.size(), 1u);
  EXPECT_EQ(r.statusLog[0].rfind("ASPI Manager no complete instaled. Please get an upgrade from: ", 0), 0u);
  const auto doc = nlohmann::json::parse(ToJson(r));
  EXPECT_FALSE(doc["info_enabled"].get<bool>());
  EXPECT_TRUE(doc["drives"].empty());
}

// Whether there was a manager to ask, which the exit status tells: a bus
// without drives is a bus all the same.
TEST(Report, ManagerReadyUnlessItFailedToAnswer) {
  EXPECT_FALSE(RunReport(*testing::SimBus(R"({"manager_status": 231})"), *testing::SimBus("{}")).managerReady);
  auto empty = testing::SimBus(R"({"adapters": [{"identifier": "EMPTY"}]})");
  const BusReport r = RunReport(*empty, *empty);
  EXPECT_TRUE(r.managerReady);
  EXPECT_TRUE(r.drives.empty());
  EXPECT_TRUE(RunReport(*testing::SimBus("{}"), *testing::SimBus("{}")).managerReady) << "no adapter at all";
}

TEST(Report, ErrorsAreRecordedPerDriveAndTheNextDriveStillRuns) {
  auto sim = testing::SimBus(R"({"adapters": [{"devices": [
      {"target": 0, "inquiry": {"data": "05"}, "read_capacity": {"data": "00 00 00 05"},
       "read_disc_information": {"data": "00 20 01"}},
      {"target": 1, "inquiry": {"data": "05"}, "read_capacity": {"sense": "70 00 06"}}]}]})");
  const BusReport r = RunReport(*sim, *sim);
  ASSERT_EQ(r.drives.size(), 2u);
  EXPECT_EQ(r.drives[0].error, "Value must be between 1 and 2147483647");
  EXPECT_EQ(r.drives[0].report.back(), "Last Possible Start Time of Lead-out - 00m 00s 00f");
  EXPECT_EQ(r.drives[1].error, std::nullopt);
  EXPECT_THAT(r.drives[1].report, ElementsAre("New Disk in Drive"));
  const auto doc = nlohmann::json::parse(ToJson(r));
  EXPECT_EQ(doc["drives"][0]["error"], "Value must be between 1 and 2147483647");
  EXPECT_TRUE(doc["drives"][0]["drive"].is_null());  // neither drive answers the capability commands
}

// INFO that ends in the error box writes no drive lines, but the report asks
// the drive all the same.
TEST(Report, AsksTheDriveAfterAnError) {
  auto sim = testing::SimBus(R"({"adapters": [{"devices": [
      {"target": 0, "inquiry": {"data": "05"}, "read_capacity": {"data": "00 00 00 05"},
       "read_disc_information": {"data": "00 20 01"},
       "commands": {"46 00": {"data": "00 00 00 10 00 00 00 00 00 01 0b 08 00 00 00 08 01 00 00 00"},
                    "5a 00 2a": {"data": "00 1c 00 00 00 00 00 00 2a 14 00 00 00 00 00 00 02 c0 00 02 02 00"}}}]}]})");
  const BusReport r = RunReport(*sim, *sim);
  ASSERT_EQ(r.drives.size(), 1u);
  EXPECT_EQ(r.drives[0].error, "Value must be between 1 and 2147483647");
  EXPECT_EQ(r.drives[0].report.back(), "Last Possible Start Time of Lead-out - 00m 00s 00f");
  ASSERT_TRUE(r.drives[0].drive);
  EXPECT_EQ(r.drives[0].drive->physicalInterface, "USB");
  EXPECT_EQ(r.drives[0].drive->page->bufferKb, 512u);
  EXPECT_EQ(nlohmann::json::parse(ToJson(r))["drives"][0]["drive"]["interface"], "USB");
}

TEST(Report, DeviceBytesAreLatin1InJsonAndEscapedControlsInText) {
  // Vendor "A\xE9\x1B[2J" (an escape sequence), product "%s{}".
  auto sim = testing::SimBus(R"({"adapters": [{"identifier_hex": "48 41 e9", "devices": [{"target": 3,
      "inquiry": {"data": "05 00 00 00 00 00 00 00 41 e9 1b 5b 32 4a 20 20 25 73 7b 7d"}}]}]})");
  const BusReport r = RunReport(*sim, *sim);
  const auto doc = nlohmann::json::parse(ToJson(r));
  EXPECT_EQ(doc["status_log"][0], "Hostadapter HA\u00e9 AspiNum: 0, SCSI-ID: 7");
  EXPECT_EQ(doc["drives"][0]["entry"], " [0:3]  A\u00e9\u001b[2J   %s{} ");
  const std::string text = ToText(r);
  EXPECT_NE(text.find(" [0:3]  A\u00e9\\x1b[2J   %s{} \n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(Report, TextShowsTheGaugeAsSpaceUsed) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  const std::string text = ToText(RunReport(sim, sim));
  EXPECT_NE(text.find("\n [2:2]  ORVSIM   CD-RW CRW-5232   2.00\n  ->\n  Rewritable Disk\n"), std::string::npos);
  EXPECT_NE(text.find("  Space Used: 100%\n"), std::string::npos);
}

}  // namespace
}  // namespace orvane::report
