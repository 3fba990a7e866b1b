// The read scan in the report: its lines and JSON, the session that runs it
// after INFO, the picture, the progress line and a recording of a scan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "common/latin1.h"
#include "report/report.h"
#include "report/scan_flow.h"
#include "scan/scan_output.h"
#include "scan/scan_plot.h"
#include "scan/scan_progress.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/bus_file_writer.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_manager.h"
#include "support/sim_bus.h"

namespace orvane::report {
namespace {

using namespace scan;

using ::testing::HasSubstr;
using ::testing::Not;

// 359,775 sectors read in 4m 12s; 8 unreadable, 15 skipped, 2 run-out.
scan::ScanResult FixedScan() {
  scan::ScanResult r;
  r.sectors = 359'775;
  r.unreadable = {{12'344, 12'351, {0x03, 0x11, 0x00}}};
  r.skipped = {{12'352, 12'366}};
  r.runOut = 2;
  r.readable = r.sectors - 8 - 15 - 2;
  r.time = std::chrono::seconds(252);
  for (std::uint32_t i = 0; i < 2; ++i)
    r.zones.push_back({i * 3597, i * 3597 + 3596, 3597ull * 2048, std::chrono::milliseconds(1000 + 1000 * i)});
  r.oneTimesKbps = 153.6;
  r.profile = 0x09;
  return r;
}

TEST(ScanOutput, LinesAfterTheReport) {
  EXPECT_THAT(ScanLines(FixedScan()),
              ::testing::ElementsAre("Scan - 359,775 sectors in 4m 12s, average 19.0x", "Readable - 359,750",
                                     "Unreadable - 8", "  12,344-12,351 (03/11/00)", "Skipped - 15", "Run-out - 2"));
  scan::ScanResult stopped = FixedScan();
  stopped.stoppedAt = 20'000;
  stopped.stopReason = "the disc was removed or changed";
  EXPECT_EQ(ScanLines(stopped).back(), "Stopped at - 20,000 (the disc was removed or changed)");
  EXPECT_EQ(DurationText(3723.4), "1h 02m 03s");
  EXPECT_EQ(DurationText(0.2), "0s");
  EXPECT_EQ(Grouped(1'000'000), "1,000,000");
  EXPECT_EQ(Grouped(999), "999");
}

TEST(ScanOutput, Json) {
  const auto j = ScanJson(FixedScan());
  EXPECT_EQ(j.dump(),
            R"({"sectors":359775,"readable":359750,"unreadable":[{"first":12344,"last":12351,"sense":"03/11/00"}],)"
            R"("skipped":[{"first":12352,"last":12366}],"run_out":2,"zones":[{"first":0,"last":3596,"kbps":7366.7},)"
            R"({"first":3597,"last":7193,"kbps":3683.3}],"seconds":252.0,"stopped_at":null})");
}

// A bus with a scanned drive at 0:1, an empty one at 0:2 and one at 0:3
// whose READ CAPACITY fails as the scan asks it.
std::string Tower() {
  const std::string inquiry = testing::InquiryHex(5, "ORVSIM", "CD-RW", "1.00");
  return fmt::format(R"({{"adapters": [{{"devices": [
  {{"target": 1, "inquiry": {{"data": "{0}"}}, "read_capacity": {{"data": "00 00 03 e7 00 00 08 00"}},
   "sectors": {{"count": 1000, "unreadable": [{{"first": 500, "last": 500, "sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"}}]}}}},
  {{"target": 2, "inquiry": {{"data": "{0}"}}, "read_capacity": {{"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"}}}},
  {{"target": 3, "inquiry": {{"data": "{0}"}}, "read_capacity": [{{"data": "00 00 03 e7 00 00 08 00"}}, {{"status": "error"}}]}}
]}}]}})",
                     inquiry);
}

TEST(ScanSession, EveryDriveScannedOrToldWhyNot) {
  scsi::SimulatedManager sim(scsi::ParseBusDescription(Tower(), "tower.json"));
  ReportSession session(sim, sim);
  BusReport report = session.StartUp();
  ASSERT_EQ(session.Entries().size(), 3u);
  std::vector<int> scanned;
  ScanSettings settings;
  settings.scanned = [&](const DriveReport& d) { scanned.push_back(d.targetId); };
  session.EnableScan(settings);
  for (int i = 0; i < 3; ++i) report.drives.push_back(session.Info(i));

  ASSERT_TRUE(report.drives[0].scan);
  EXPECT_EQ(report.drives[0].scan->UnreadableCount(), 1u);
  EXPECT_FALSE(report.drives[1].scan);
  EXPECT_EQ(report.drives[1].scanNote, "the disc was not read");
  EXPECT_FALSE(report.drives[2].scan);
  EXPECT_EQ(report.drives[2].scanNote, "READ CAPACITY failed");
  EXPECT_THAT(scanned, ::testing::ElementsAre(1, 3));

  const std::string text = ToText(report);
  EXPECT_THAT(text, HasSubstr("  Space Used: 0%\n  Layout - from READ CAPACITY, 1 session, 1 track\n"
                              "  Session 1 - track 1\n  Track 1 - Data, 0-999, 1,000 sectors\n"
                              "  Scan - 1,000 sectors in "));
  EXPECT_THAT(text, HasSubstr("  Unreadable - 1\n    500 (03/11/00)\n  Skipped - 15\n"));
  EXPECT_THAT(text, HasSubstr("  Scan - none: READ CAPACITY failed\n"));
  const auto json = nlohmann::json::parse(ToJson(report));
  EXPECT_EQ(json["drives"][0]["scan"]["unreadable"][0]["sense"], "03/11/00");
  EXPECT_TRUE(json["drives"][1]["scan"].is_null());
  EXPECT_EQ(json["drives"][2]["scan_note"], "READ CAPACITY failed");
}

TEST(ScanSession, WithoutScanNullAndNoNote) {
  scsi::SimulatedManager sim(scsi::SampleBus());
  const auto json = nlohmann::json::parse(ToJson(RunReport(sim, sim)));
  for (const auto& d : json["drives"]) {
    EXPECT_TRUE(d["scan"].is_null());
    EXPECT_FALSE(d.contains("scan_note"));
  }
}

// A recording of a scan keeps the disc's size and its failures, not every
// sector read; its replay scans alike.
TEST(ScanSession, RecordedAndReplayed) {
  scsi::SimulatedManager sim(scsi::ParseBusDescription(Tower(), "tower.json"));
  scsi::RecordingManager recorder(sim, sim);
  recorder.GetASPI32SupportInfo();  // as start-up asks first
  const auto scanned = scan::ScanDisc(recorder, 0, 1, nullptr, {});
  ASSERT_TRUE(scanned.result);
  const auto recording = scsi::ParseBusDescription(scsi::BusDescriptionJson(recorder.Recording()), "rec.json");
  ASSERT_EQ(recording.adapters.size(), 1u);
  ASSERT_FALSE(recording.adapters[0].devices.empty());
  const auto& device = recording.adapters[0].devices[0];
  ASSERT_TRUE(device.sectors);
  EXPECT_EQ(device.sectors->count, 1000u);
  ASSERT_EQ(device.sectors->unreadable.size(), 1u);
  EXPECT_EQ(device.sectors->unreadable[0].first, 500u);
  for (const auto& [cdb, replies] : device.commands) EXPECT_NE(cdb[0], 0x28);
  scsi::SimulatedManager replay(recording);
  const auto again = scan::ScanDisc(replay, 0, 1, nullptr, {});
  ASSERT_TRUE(again.result);
  EXPECT_EQ(again.result->unreadable, scanned.result->unreadable);
  EXPECT_EQ(again.result->skipped, scanned.result->skipped);
  EXPECT_EQ(again.result->readable, scanned.result->readable);
}

// What the recorder makes of a sector that fails once and reads at the
// retry (read: the replay's block reads whole), and of a block whose failure
// ends the scan (kept, so that the replay ends there too): the replay gives
// the same scan, apart from its timing.
TEST(ScanSession, RetriedSectorAndEndingBlockReplayAlike) {
  const std::string inquiry = testing::InquiryHex(5, "ORVSIM", "CD-R", "1.00");
  constexpr const char* kMediumError = R"({"sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"})";
  const std::string bus = fmt::format(R"({{"adapters": [{{"devices": [
  {{"target": 1, "inquiry": {{"data": "{0}"}}, "sectors": {{"count": 100}}, "commands": {{
    "28 00 00 00 00 00 00 00 20": {1},
    "28 00 00 00 00 05 00 00 01": [{1}, {{"data": ""}}]}}}},
  {{"target": 2, "inquiry": {{"data": "{0}"}}, "sectors": {{"count": 100}}, "commands": {{
    "28 00 00 00 00 20 00 00 20": {{"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"}}}}}}
]}}]}})",
                                      inquiry, kMediumError);
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "retry.json"));
  scsi::RecordingManager recorder(sim, sim);
  recorder.GetASPI32SupportInfo();  // as start-up asks first
  const auto withoutTime = [](const scan::ScanResult& r) {
    auto j = ScanJson(r);
    j.erase("zones");
    j.erase("seconds");
    return j.dump();
  };
  const auto retried = scan::ScanDisc(recorder, 0, 1, nullptr, {});
  const auto ended = scan::ScanDisc(recorder, 0, 2, nullptr, {});
  ASSERT_TRUE(retried.result && ended.result);
  EXPECT_EQ(retried.result->readable, 100u);
  EXPECT_EQ(ended.result->stoppedAt, 32u);
  scsi::SimulatedManager replay(
      scsi::ParseBusDescription(scsi::BusDescriptionJson(recorder.Recording()), "recording.json"));
  const auto again = scan::ScanDisc(replay, 0, 1, nullptr, {});
  const auto endedAgain = scan::ScanDisc(replay, 0, 2, nullptr, {});
  ASSERT_TRUE(again.result && endedAgain.result);
  EXPECT_EQ(withoutTime(*again.result), withoutTime(*retried.result));
  EXPECT_EQ(withoutTime(*endedAgain.result), withoutTime(*ended.result));
}

// A recording of a scan of audio and Form 2 sectors with READ CD keeps
// what those reads tell of the disc (the sectors' kinds, their C2 errors)
// as it keeps READ(10)'s: in "sectors", never each read with its data; the
// replay scans alike.
TEST(ScanSession, ReadCdRecordedAsTheDiscsSectors) {
  const std::string bus = R"({"adapters": [{"devices": [{"target": 1, "sectors": {"count": 3000,
    "unreadable": [{"first": 1500, "last": 1500, "sense": "70 00 03 00 00 00 00 0a 00 00 00 00 11 00"}],
    "kinds": [{"first": 0, "last": 1999, "kind": "audio"}, {"first": 2100, "last": 2999, "kind": "form2"}],
    "c2": [{"first": 100, "last": 104, "bits": 7}, {"first": 110, "last": 110, "bits": 3}]}}]}]})";
  disc::DiscLayout layout;
  disc::LayoutTrack audio, data;
  audio.audio = true;
  audio.last = 1999;
  data.number = 2;
  data.first = 2000;
  data.last = 2999;
  layout.sessions = {{1, {audio, data}}};
  scan::ScanOptions options;
  options.c2Pointers = true;
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "cd.json"));
  scsi::RecordingManager recorder(sim, sim);
  recorder.GetASPI32SupportInfo();  // as start-up asks first
  const auto scanned = scan::ScanDisc(recorder, 0, 1, &layout, options);
  ASSERT_TRUE(scanned.result);
  ASSERT_EQ(scanned.result->c2, (scan::C2Count{6, 38}));
  const auto recording = scsi::ParseBusDescription(scsi::BusDescriptionJson(recorder.Recording()), "rec.json");
  const auto& device = recording.adapters.at(0).devices.at(0);
  for (const auto& [cdb, replies] : device.commands) EXPECT_TRUE(cdb[0] != 0x28 && cdb[0] != 0xBE) << int(cdb[0]);
  ASSERT_TRUE(device.sectors);
  EXPECT_EQ(device.sectors->c2, (std::vector<scsi::SimSectors::C2>{{100, 104, 7}, {110, 110, 3}}));
  scsi::SimulatedManager replay(recording);
  const auto again = scan::ScanDisc(replay, 0, 1, &layout, options);
  ASSERT_TRUE(again.result);
  const auto withoutTime = [](const scan::ScanResult& r) {
    auto j = ScanJson(r);
    j.erase("zones");
    j.erase("seconds");
    return j.dump();
  };
  EXPECT_EQ(withoutTime(*again.result), withoutTime(*scanned.result));
}

TEST(ScanPlot, SelfContainedWithTheRangesMarked) {
  DriveReport drive;
  drive.entry = " [1:0]  <ORV&SIM> \x01 CD-RW";
  drive.report = {"Media Type - CD-R", "Media Manufacturer - Taiyo \"Yuden\""};
  drive.scan = FixedScan();
  drive.scan->zones.push_back({7194, 10790, 1'536'000, std::chrono::seconds(1)});  // 1536 kB/s, 10x on a CD
  const std::string identity = scan::PlotIdentity(drive.medium, drive.report, drive.scan->profile);
  const std::string svg = ScanPlotSvg(*drive.scan, identity, PrintableText(drive.entry));
  EXPECT_THAT(svg, HasSubstr("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"540\""));
  EXPECT_THAT(svg, HasSubstr(">CD-R, Taiyo &quot;Yuden&quot;</text>"));
  EXPECT_THAT(svg, HasSubstr("[1:0]  &lt;ORV&amp;SIM&gt; \\x01 CD-RW"));
  EXPECT_THAT(svg, HasSubstr("359,775 sectors in 4m 12s, average 19.0x, 8 unreadable, 15 skipped, 2 run-out"));
  // Nothing from outside the file.
  EXPECT_THAT(svg, Not(HasSubstr("href")));
  EXPECT_THAT(svg, Not(HasSubstr("<script")));
  EXPECT_THAT(svg, Not(HasSubstr("url(")));
  // The unreadable range in red where its LBA lies, at least a pixel and a half wide.
  const double x = kPlotLeft + (kPlotRight - kPlotLeft) * 12'344.0 / 359'775.0;
  EXPECT_THAT(svg, HasSubstr(fmt::format("<rect x=\"{:.1f}\" y=\"{}\" width=\"1.5\" height=\"{}\" fill=\"#d40000\"/>", x,
                                         kBandTop, kBandBottom - kBandTop)));
  EXPECT_THAT(svg, HasSubstr("fill=\"#f2c200\""));
  EXPECT_THAT(svg, HasSubstr("fill=\"#909090\""));
  EXPECT_THAT(svg, HasSubstr("<polyline points="));
  // The curve is in units of 1x: the zone of 1536 kB/s sits on the 10x tick.
  // The value of attribute `name` in the element that starts at `at`.
  const auto attribute = [&](std::size_t at, std::string_view name) {
    const std::size_t start = svg.find(std::string(name) + "=\"", at) + name.size() + 2;
    return svg.substr(start, svg.find('"', start) - start);
  };
  const std::size_t label = svg.find(">10x</text>");
  ASSERT_NE(label, std::string::npos);
  const std::size_t tickLine = svg.rfind("<line ", label);
  ASSERT_NE(tickLine, std::string::npos);
  const std::size_t curve = svg.find("<polyline ");
  ASSERT_NE(curve, std::string::npos);
  EXPECT_THAT(attribute(curve, "points"), HasSubstr("," + attribute(tickLine, "y1") + " "));
}

TEST(ScanPlot, NamesPerDisc) {
  const LocalTime t{2026, 12, 17, 14, 30, 5, 60};
  EXPECT_EQ(ScanFlow::PlotPath("out/scan.svg", false, 1, 0, t), std::filesystem::path("out/scan.svg"));
  EXPECT_EQ(ScanFlow::PlotPath("out/scan.svg", true, 1, 0, t),
            std::filesystem::path("out") / "scan-1-0-20261217-143005.svg");
}

// The progress line on a clock of the test's own: given at once, then no
// more than once an interval, and taken away at the end (how it is drawn is
// the status line's: status_line_test.cpp).
TEST(ScanProgress, GivenAtMostOnceAnInterval) {
  std::vector<std::string> shown;
  std::chrono::nanoseconds now{0};
  ScanProgressLine line([&](std::string_view t) { shown.emplace_back(t); }, [&] { return now; },
                        std::chrono::milliseconds(250));
  scan::Progress p{0, 1000, 0, 0, std::chrono::nanoseconds(0), 153.6, {}, 0};
  line.Update(1, 0, p);
  const std::string first = "Scan [1:0]  0%  LBA 0  0.0x  0 unreadable  -- left";
  EXPECT_THAT(shown, ::testing::ElementsAre(first));
  p.lba = 500;
  p.unreadable = 3;
  p.currentKbps = 307.2;
  p.elapsed = std::chrono::seconds(60);
  now = std::chrono::milliseconds(100);
  line.Update(1, 0, p);
  EXPECT_THAT(shown, ::testing::ElementsAre(first));  // too soon
  now = std::chrono::milliseconds(250);
  line.Update(1, 0, p);
  p.lba = 1000;
  p.unreadable = 0;
  now = std::chrono::milliseconds(600);
  line.Update(1, 0, p);
  line.Clear();
  line.Clear();
  EXPECT_THAT(shown, ::testing::ElementsAre(first, "Scan [1:0]  50%  LBA 500  2.0x  3 unreadable  1m 00s left",
                                            "Scan [1:0]  100%  LBA 1,000  2.0x  0 unreadable  0s left", ""));
}

}  // namespace
}  // namespace orvane::report
