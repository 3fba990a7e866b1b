// The buses that were written before Orvane read DVD and BD media IDs and
// the drive's capabilities give the same report as they did then, except for
// "medium" and "drive", which are null on every drive: none of them answers
// GET CONFIGURATION or MODE SENSE. The references in
// reports-before-media were printed by orvane-report --json of that time;
// sample-bus.bus.json is the sample bus as it was then. "scan", added with
// the read scan, is null on every drive too: the report makes none without
// --scan. "layout", added with the disc's layout, is what READ CAPACITY
// gives on these drives (none answers a layout command): every-bus keeps it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "report/report.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::report {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OldBuses, ReportAsBeforeWithANullMediumAndDrive) {
  const std::string before = ORVANE_REPORTS_BEFORE_MEDIA;
  const std::string buses = ORVANE_HARDENING_BUSES;
  const std::pair<std::string, std::string> cases[] = {
      {buses + "/aspi-incomplete.json", before + "/aspi-incomplete.json"},
      {buses + "/every-answer.json", before + "/every-answer.json"},
      {buses + "/manager-unusable.json", before + "/manager-unusable.json"},
      {buses + "/no-drives.json", before + "/no-drives.json"},
      {before + "/sample-bus.bus.json", before + "/sample-bus.json"},
  };
  for (const auto& [bus, reference] : cases) {
    SCOPED_TRACE(bus);
    scsi::SimulatedManager sim(scsi::LoadBusFile(bus));
    auto now = nlohmann::json::parse(ToJson(RunReport(sim, sim)));
    for (auto& drive : now["drives"]) {
      for (const char* member : {"medium", "drive", "scan"}) {
        ASSERT_TRUE(drive.contains(member)) << member;
        EXPECT_TRUE(drive[member].is_null()) << member << " " << drive["entry"];
        drive.erase(member);
      }
      drive.erase("layout");
    }
    auto then = nlohmann::json::parse(Read(reference));
    // Read since then as its format says: descriptor-format sense keeps the
    // key in byte 1, and this drive's is ILLEGAL REQUEST.
    for (auto& drive : then["drives"])
      if (drive["entry"] == " [5:6]  HARDEN   CAP SENSE DESCR  1.0 ") drive["report"] = {"Request can't perform"};
    EXPECT_EQ(now, then);
  }
}

}  // namespace
}  // namespace orvane::report
