// The windows' SCAN command without a toolkit: one drive's scan on its own
// thread, what a window is told and shown while it reads and once it ends,
// the same summary and picture as the report tool's, and a stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>

#include "app/scan_command.h"
#include "report/report.h"
#include "scan/scan_output.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/simulated_manager.h"

namespace orvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

scsi::BusDescription Bus(const char* file) { return scsi::LoadBusFile(file); }

// The device answers every command whose bytes begin with `cdb` with
// `reply`. Out of line: inlined into a test with a key of known length,
// GCC 12 warns of a memcmp reading past the key, which cannot happen.
[[gnu::noinline]] void AnswerAlways(scsi::SimDevice& device, std::vector<std::uint8_t> cdb, scsi::Reply reply) {
  device.commands[std::move(cdb)] = std::move(reply);
}

// The bus's first CD-ROM drive, as start-up lists it.
struct FirstDrive {
  scsi::DiskDevices record;
  std::string entry;
};
FirstDrive First(scsi::SimulatedManager& sim) {
  report::ReportSession session(sim, sim);
  session.StartUp();
  return {session.BusDrives().at(0), session.Entries().at(0)};
}

// Waits, bounded, until the command has ended.
bool Ends(const ScanCommand& command) {
  for (int i = 0; i < 6000 && !command.Ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return command.Ended();
}

TEST(ScanWindowTitle, TheEntryWithoutItsOuterBlanks) {
  EXPECT_EQ(ScanWindowTitle(" [0:1]  ORVSIM   CD-RW 1.20"), "Read Scan - [0:1]  ORVSIM   CD-RW 1.20");
  EXPECT_EQ(ScanWindowTitle(" [1:0]  NAME \x1b[2J  "), "Read Scan - [1:0]  NAME \\x1b[2J");
  EXPECT_EQ(ScanWindowTitle(" [0:1]  Caf\xe9"), "Read Scan - [0:1]  Caf\xc3\xa9");
  EXPECT_EQ(ScanWindowTitle("   "), "Read Scan - ");
}

// The damaged disc: the summary holds the report tool's lines for the
// drive's scan, the result its unreadable places, and the picture is the
// report tool's picture.
TEST(ScanCommand, EndsWithTheReportToolsLinesAndPicture) {
  scsi::SimulatedManager sim(Bus(ORVANE_SCAN_BUS));
  const FirstDrive drive = First(sim);
  std::atomic<int> told{0};
  ScanCommand command(sim, sim, drive.record, drive.entry, [&] { ++told; });
  EXPECT_EQ(command.View().stage, ScanView::Stage::Inspecting);
  command.Start();
  ASSERT_TRUE(Ends(command));
  const ScanView view = command.View();
  EXPECT_EQ(view.stage, ScanView::Stage::Ended);
  ASSERT_TRUE(view.result);
  EXPECT_EQ(view.result->unreadable.size(), 2u);
  EXPECT_EQ(view.result->unreadable[0].first, 1000u);
  EXPECT_EQ(view.done, view.total);
  EXPECT_EQ(view.total, 4661u);
  EXPECT_THAT(view.status, StartsWith("Done: 4,661 sectors in "));
  EXPECT_THAT(view.status, HasSubstr(", 2 unreadable"));
  EXPECT_GE(told.load(), 1);

  scsi::SimulatedManager again(Bus(ORVANE_SCAN_BUS));
  report::ReportSession session(again, again);
  session.StartUp();
  session.EnableScan({});
  const report::DriveReport reported = session.Info(0);
  std::vector<std::string> expected = scan::LayoutAndScanLines(reported.layout, reported.scan, reported.scanNote);
  // The timing line differs from run to run: its figures up to " in ".
  ASSERT_EQ(view.summary.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].starts_with("Scan - ")) {
      const auto figures = [](const std::string& line) { return line.substr(0, line.find(" in ")); };
      EXPECT_EQ(figures(view.summary[i]), figures(expected[i]));
    } else {
      EXPECT_EQ(view.summary[i], expected[i]);
    }
  }
  EXPECT_THAT(view.summary, ::testing::Contains("  1,000 (03/11/00)"));

  const auto svg = command.PictureSvg();
  ASSERT_TRUE(svg);
  EXPECT_THAT(*svg, HasSubstr("fill=\"#d40000\""));
  EXPECT_THAT(*svg, HasSubstr(">CD-R, Tayio Yuden Co. Ltd.<"));
  const auto path = std::filesystem::temp_directory_path() / "orvane-scan-command-test.svg";
  { std::ofstream(path) << "old"; }
  EXPECT_EQ(command.SavePicture(path), std::nullopt);
  EXPECT_EQ(ReadText(path), *svg);
  std::filesystem::remove(path);
  EXPECT_TRUE(command.SavePicture(std::filesystem::temp_directory_path() / "no-such-folder" / "x.svg"));
  // A name outside any one code page (on Windows, the wide path).
  const auto wide = std::filesystem::temp_directory_path() / std::filesystem::path(u8"orvane-Bild-\u65e5\u672c.svg");
  EXPECT_EQ(command.SavePicture(wide), std::nullopt);
  EXPECT_EQ(ReadText(wide), *svg);
  std::filesystem::remove(wide);
}

// With a clock that never moves the window is told once while the disc is
// read, whatever the number of reads, and once when the scan ends.
TEST(ScanCommand, ToldAtMostOncePerIntervalAndAtTheEnd) {
  scsi::SimulatedManager sim(Bus(ORVANE_SCAN_BUS));
  const FirstDrive drive = First(sim);
  std::atomic<int> told{0};
  ScanCommandOptions options;
  options.now = [] { return std::chrono::nanoseconds(0); };
  ScanCommand command(sim, sim, drive.record, drive.entry, [&] { ++told; }, options);
  command.Start();
  ASSERT_TRUE(Ends(command));
  EXPECT_EQ(told.load(), 2);
}

// A stop asked while the disc is read ends the scan where it stands: the
// result so far is kept and shown as stopped, in the summary too.
TEST(ScanCommand, StopEndsItWhereItStands) {
  scsi::SimulatedManager sim(Bus(ORVANE_SCAN_BUS));
  const FirstDrive drive = First(sim);
  ScanCommand* self = nullptr;
  bool readingSeen = false;
  ScanCommand command(sim, sim, drive.record, drive.entry, [&] {
    // On the scan's thread: the first news of the reads asks the stop.
    if (self->View().stage == ScanView::Stage::Reading && !readingSeen) {
      readingSeen = true;
      self->Stop();
    }
  });
  self = &command;
  command.Start();
  ASSERT_TRUE(Ends(command));
  const ScanView view = command.View();
  ASSERT_TRUE(view.result);
  ASSERT_TRUE(view.result->stoppedAt);
  EXPECT_LT(*view.result->stoppedAt, 4661u);
  EXPECT_THAT(view.status, StartsWith("Stopped at LBA "));
  EXPECT_THAT(view.summary.back(), StartsWith("Stopped at - "));
  EXPECT_LT(view.done, view.total);
}

// Closing the window mid-scan: the command's end stops the scan and waits
// for the read in flight, long before the disc could have been read.
TEST(ScanCommand, DestroyedMidScanStopsAndWaits) {
  scsi::BusDescription bus = Bus(ORVANE_SCAN_BUS);
  bus.adapters[0].devices[0].sectors->kbps = 500;  // 4,661 sectors: about 19 s
  scsi::SimulatedManager sim(std::move(bus));
  const FirstDrive drive = First(sim);
  std::mutex mutex;
  std::condition_variable reading;
  bool read = false;
  {
    ScanCommand command(sim, sim, drive.record, drive.entry, [&] {
      const std::lock_guard lock(mutex);
      read = true;
      reading.notify_all();
    });
    command.Start();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(reading.wait_for(lock, std::chrono::seconds(60), [&] { return read; }));
  }
  std::size_t reads = 0;
  for (const auto& cdb : sim.Sent())
    if (!cdb.empty() && cdb[0] == 0x28) ++reads;
  EXPECT_LT(reads, 4661u / 32);
}

// A drive that another program takes once INFO is done, and holds: every
// read answers busy, for ever. The scan asks again after its pauses, then
// ends where it stands, and the window says why; nothing is called
// unreadable.
TEST(ScanCommand, ADriveHeldByAnotherProgramEndsTheScanAndSaysSo) {
  scsi::BusDescription bus = Bus(ORVANE_SCAN_BUS);
  AnswerAlways(bus.adapters[0].devices[0], {0x28}, scsi::Reply{scsi::Reply::Kind::Busy, {}});
  scsi::SimulatedManager sim(std::move(bus));
  const FirstDrive drive = First(sim);
  ScanCommandOptions options;
  std::atomic<int> pauses{0};
  options.pause = [&](std::chrono::milliseconds) { ++pauses; };
  ScanCommand command(sim, sim, drive.record, drive.entry, nullptr, options);
  command.Start();
  ASSERT_TRUE(Ends(command));
  const ScanView view = command.View();
  ASSERT_TRUE(view.result);
  EXPECT_EQ(view.result->stoppedAt, 0u);
  EXPECT_TRUE(view.result->unreadable.empty());
  EXPECT_EQ(view.status, "Stopped at LBA 0 (drive busy)");
  EXPECT_EQ(view.summary.back(), "Stopped at - 0 (drive busy)");
  EXPECT_EQ(pauses.load(), 2);
}

// No disc: nothing to scan, and why, in the status line and the summary.
TEST(ScanCommand, NoDiscNoScan) {
  const std::string bus = R"({"adapters": [{"devices": [{"target": 1,
    "inquiry": {"data": "05 80 05 32 1f 00 00 00 4f 52 56 53 49 4d 20 20 43 44 2d 52 57 20 20 20 20 20 20 20 20 20 20 20 31 2e 30 30"},
    "read_capacity": {"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"}}]}]})";
  scsi::SimulatedManager sim(scsi::ParseBusDescription(bus, "empty.json"));
  const FirstDrive drive = First(sim);
  ScanCommand command(sim, sim, drive.record, drive.entry, nullptr);
  command.Start();
  ASSERT_TRUE(Ends(command));
  const ScanView view = command.View();
  EXPECT_FALSE(view.result);
  EXPECT_EQ(view.status, "No scan: the disc was not read");
  EXPECT_THAT(view.summary, ElementsAre("Scan - none: the disc was not read"));
  EXPECT_FALSE(command.PictureSvg());
  EXPECT_TRUE(command.SavePicture(std::filesystem::temp_directory_path() / "orvane-never.svg"));
}

// The progress bar's int range holds any disc's count, in proportion.
TEST(ProgressBarSteps, KeepTheShareOfAnyCount) {
  constexpr std::uint64_t kInt = std::numeric_limits<int>::max();
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t done, total;
  };
  for (const Case c : {Case{0, 0}, Case{5, 10}, Case{kInt, kInt}, Case{kInt / 3, kInt + 1},
                       Case{std::uint64_t{1} << 40, std::uint64_t{1} << 41}, Case{kMost / 4, kMost}, Case{kMost, kMost},
                       Case{12, 10}}) {
    const ProgressSteps steps = ProgressBarSteps(c.done, c.total);
    const std::string name = std::to_string(c.done) + " of " + std::to_string(c.total);
    EXPECT_GE(steps.value, 0) << name;
    EXPECT_LE(steps.value, steps.maximum) << name;
    if (c.total <= kInt) {
      EXPECT_EQ(steps.maximum, static_cast<int>(c.total)) << name;
      EXPECT_EQ(steps.value, static_cast<int>(std::min(c.done, c.total))) << name;
    } else {
      EXPECT_GT(steps.maximum, static_cast<int>(kInt / 2)) << name;
      const double share = static_cast<double>(std::min(c.done, c.total)) / static_cast<double>(c.total);
      EXPECT_NEAR(static_cast<double>(steps.value) / steps.maximum, share, 1e-6) << name;
    }
  }
}

}  // namespace
}  // namespace orvane::app
