// Drives asked at the same time: the one-shot inspection of every drive at
// once, a recording made of it, and the watch's thread per drive. Run under
// ThreadSanitizer (label "threads").
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "watch/drive_answers.h"
#include "report/report.h"
#include "watch/watch.h"
#include "scsi/aspi.h"
#include "scsi/opcodes.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_manager.h"
#include "scsi/srb.h"
#include "support/sim_bus.h"

namespace orvane::report {
namespace {

using namespace watch;

std::vector<int> AllEntries(const ReportSession& session) {
  std::vector<int> entries(session.Entries().size());
  std::iota(entries.begin(), entries.end(), 0);
  return entries;
}

// Every drive at once gives the JSON that one drive after the other gives,
// gauge and all, with answers at once and with answers that come late in
// any order.
TEST(InspectAtOnce, ReportsAsOneDriveAfterTheOther) {
  const std::string buses[] = {ORVANE_HARDENING_BUSES "/every-answer.json", ORVANE_STACK_BUS,
                               ORVANE_FUZZ_BUSES "/replies-in-sequence.json", ORVANE_FUZZ_BUSES "/edge-values.json"};
  std::vector<scsi::BusDescription> descriptions{scsi::SampleBus()};
  for (const std::string& bus : buses) descriptions.push_back(scsi::LoadBusFile(bus));
  for (std::size_t b = 0; b < descriptions.size(); ++b) {
    for (const bool late : {false, true}) {
      SCOPED_TRACE(std::to_string(b) + (late ? " late" : ""));
      scsi::SimulatedManager one(descriptions[b]), all(descriptions[b]);
      if (late) all.CompleteLate(2000, 7);
      const BusReport expected = RunReport(one, one);
      ReportSession session(all, all);
      BusReport atOnce = session.StartUp();
      if (atOnce.infoEnabled) atOnce.drives = session.InfoAtOnce(AllEntries(session));
      EXPECT_EQ(ToJson(atOnce), ToJson(expected));
    }
  }
}

// One drive chosen alone, and then another, gives the reports that Info
// gives on the same entries one after the other, gauge and all.
TEST(InspectAtOnce, OneDriveAtATimeAsInfoGivesIt) {
  const scsi::BusDescription descriptions[] = {scsi::SampleBus(),
                                               scsi::LoadBusFile(ORVANE_HARDENING_BUSES "/every-answer.json")};
  for (const auto& description : descriptions) {
    scsi::SimulatedManager a(description), b(description);
    ReportSession byInfo(a, a), atOnce(b, b);
    BusReport expected = byInfo.StartUp(), got = atOnce.StartUp();
    ASSERT_TRUE(got.infoEnabled);
    const int count = static_cast<int>(atOnce.Entries().size());
    for (int i = 0; i < count; ++i) {
      // Each entry, then the one before it: the second finds the first's
      // gauge and program.
      for (const int entry : {i, (i + count - 1) % count}) {
        expected.drives.push_back(byInfo.Info(entry));
        auto reports = atOnce.InfoAtOnce({entry});
        ASSERT_EQ(reports.size(), 1u);
        got.drives.push_back(std::move(reports.front()));
      }
    }
    EXPECT_EQ(ToJson(got), ToJson(expected));
    EXPECT_EQ(atOnce.Gauge().Percent(), byInfo.Gauge().Percent());
  }
}

// A recording of drives asked at once replays to the same JSON.
TEST(InspectAtOnce, RecordingReplaysTheSame) {
  scsi::SimulatedManager sim(scsi::LoadBusFile(ORVANE_HARDENING_BUSES "/every-answer.json"));
  sim.CompleteLate(2000, 11);
  scsi::RecordingManager recorder(sim, sim);
  ReportSession session(recorder, recorder);
  BusReport recorded = session.StartUp();
  recorded.drives = session.InfoAtOnce(AllEntries(session));
  scsi::SimulatedManager replay(recorder.Recording());
  EXPECT_EQ(ToJson(RunReport(replay, replay)), ToJson(recorded));
}

// Three drives with a disc to scan, whose first read each waits until every
// drive has begun to read: the scans end only if they run at the same time.
class ReadsAtOnce final : public scsi::Wnaspi32 {
 public:
  explicit ReadsAtOnce(scsi::Wnaspi32& inner) : inner_(inner) {}
  std::uint32_t GetASPI32SupportInfo() override { return inner_.GetASPI32SupportInfo(); }
  std::uint32_t SendASPI32Command(void* srb) override {
    const auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
    if (b.SRB_Cmd == scsi::SC_EXEC_SCSI_CMD && b.CDBByte[0] == scsi::READ_10) {
      std::unique_lock lock(mutex_);
      if (reading_.insert(b.SRB_Target).second) changed_.notify_all();
      // Only a guard against scans made one after the other.
      if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return reading_.size() == 3; })) apart = true;
    }
    return inner_.SendASPI32Command(srb);
  }
  std::atomic<bool> apart = false;

 private:
  scsi::Wnaspi32& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> reading_;
};

TEST(InspectAtOnce, ScansEveryDriveAtTheSameTime) {
  std::string devices;
  for (int target = 1; target <= 3; ++target) {
    if (!devices.empty()) devices += ",";
    devices += R"({"target": )" + std::to_string(target) + R"(, "inquiry": {"data": ")" +
               testing::InquiryHex(5, "ORVSIM", "CD-RW", "1.00") +
               R"("}, "read_capacity": {"data": "00 00 01 ff 00 00 08 00"}, "sectors": {"count": 512}})";
  }
  const auto sim = testing::SimBus(R"({"adapters": [{"devices": [)" + devices + "]}]}");
  ReadsAtOnce manager(*sim);
  ReportSession session(manager, *sim);
  session.StartUp();
  session.EnableScan({});
  const auto reports = session.InfoAtOnce(AllEntries(session));
  EXPECT_FALSE(manager.apart);
  ASSERT_EQ(reports.size(), 3u);
  for (const DriveReport& report : reports) {
    ASSERT_TRUE(report.scan) << report.scanNote;
    EXPECT_EQ(report.scan->readable, 512u);
  }
}

// Two drives that answer GET EVENT STATUS NOTIFICATION "no change, a disc
// in" and TEST UNIT READY "ready"; drive 0's disc is new. Safe to share
// between the watch's threads.
class TwoDrives final : public scsi::Wnaspi32 {
 public:
  std::uint32_t GetASPI32SupportInfo() override { return 0x0102; }
  std::uint32_t SendASPI32Command(void* srb) override {
    auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
    if (b.CDBByte[0] == scsi::GET_EVENT_STATUS_NOTIFICATION) {
      const std::uint8_t answer[8] = {0, 6, 4, 0x10, 0, 2, 0, 0};
      std::memcpy(b.SRB_BufPointer, answer, sizeof answer);
    }
    {
      std::lock_guard lock(mutex);
      ++sent[b.SRB_HaId];
    }
    changed.notify_all();
    b.SRB_Status = scsi::SS_COMP;
    return b.SRB_Status;
  }
  std::mutex mutex;
  std::condition_variable changed;
  int sent[2] = {0, 0};
};

class Clock final : public WatchClock, public StopSignals {
 public:
  TimePoint Now() override { return TimePoint{}; }
  LocalTime LocalNow() override { return {}; }
  void WaitUntil(TimePoint) override { std::this_thread::yield(); }
  bool Requested() override { return stop; }
  std::atomic<bool> stop = false;
};

// Drive 0's report takes as long as drive 1 needs for five more polls: it
// could not end if drive 1 waited for it. A stop asked during the report
// ends the watch after it.
class SlowReport final : public WatchOutput, public DriveLocator {
 public:
  SlowReport(TwoDrives& drives, Clock& clock) : drives_(drives), clock_(clock) {}
  bool Report(std::size_t drive, bool) override {
    if (drive == 0) {
      std::unique_lock lock(drives_.mutex);
      const int before = drives_.sent[1];
      // Only a guard against a watch that never polls drive 1 again.
      heldNoOther = drives_.changed.wait_for(lock, std::chrono::minutes(1), [&] { return drives_.sent[1] >= before + 5; });
      clock_.stop = true;
    }
    std::lock_guard lock(mutex_);
    reports.push_back(drive);
    return true;
  }
  void Ejected(std::size_t) override {}
  void Gone(std::size_t) override {}
  void Back(std::size_t) override {}
  void Busy(std::size_t) override {}
  void Unwatchable(std::size_t) override {}
  std::vector<std::optional<std::pair<int, int>>> Relocate(const std::vector<bool>&) override { return {}; }

  std::atomic<bool> heldNoOther = false;
  std::vector<std::size_t> reports;

 private:
  TwoDrives& drives_;
  Clock& clock_;
  std::mutex mutex_;
};

TEST(WatchThreads, ASlowReportHoldsNoOtherDrive) {
  TwoDrives drives;
  Clock clock;
  SlowReport output(drives, clock);
  Watch watch(drives, clock, clock, output, output, {{0, 0, false}, {1, 0, true}});
  watch.Run();
  EXPECT_TRUE(output.heldNoOther);
  EXPECT_EQ(output.reports, std::vector<std::size_t>{0});
  EXPECT_EQ(watch.State(0), DriveState::Reported);
  EXPECT_EQ(watch.State(1), DriveState::Reported);
}

// Drive 0 is making a long report (its read scan), drive 1 has gone, so the
// bus is scanned again every few passes, drive 2 is polled. The bus scan
// does not wait for the report, does not ask the drive making it, and
// drive 2 keeps its polls meanwhile: the report ends only once both were seen.
class ScanDuringRescan final : public WatchOutput, public DriveLocator, public scsi::Wnaspi32 {
 public:
  explicit ScanDuringRescan(Clock& clock) : clock_(clock) {}
  std::uint32_t GetASPI32SupportInfo() override { return 0x0103; }
  std::uint32_t SendASPI32Command(void* srb) override {
    auto& b = *static_cast<scsi::SRB_ExecSCSICmd*>(srb);
    if (b.SRB_HaId == 1) {
      b.SRB_Status = scsi::SS_NO_DEVICE;
      return b.SRB_Status;
    }
    if (b.CDBByte[0] == scsi::GET_EVENT_STATUS_NOTIFICATION) {
      const std::uint8_t answer[8] = {0, 6, 4, 0x10, 0, 2, 0, 0};
      std::memcpy(b.SRB_BufPointer, answer, sizeof answer);
    }
    {
      std::lock_guard lock(mutex_);
      ++sent_[b.SRB_HaId];
    }
    changed_.notify_all();
    b.SRB_Status = scsi::SS_COMP;
    return b.SRB_Status;
  }
  bool Report(std::size_t drive, bool) override {
    if (drive != 0) return true;
    std::unique_lock lock(mutex_);
    inReport_ = true;
    const auto seen = [&] { return rescanned_ && sent_[2] >= pollsAtRescan_ + 3; };
    // Only a guard against a watch whose bus scan waits for the report.
    scanKeptApart = changed_.wait_for(lock, std::chrono::minutes(1), seen);
    clock_.stop = true;
    return true;
  }
  std::vector<std::optional<std::pair<int, int>>> Relocate(const std::vector<bool>& reporting) override {
    {
      std::lock_guard lock(mutex_);
      if (inReport_ && !rescanned_) {
        rescanned_ = true;
        reportingAtRescan = reporting;
        pollsAtRescan_ = sent_[2];
      }
    }
    changed_.notify_all();
    return {std::pair{0, 0}, std::nullopt, std::pair{2, 0}};
  }
  void Ejected(std::size_t) override {}
  void Gone(std::size_t) override {}
  void Back(std::size_t) override {}
  void Busy(std::size_t) override {}
  void Unwatchable(std::size_t) override {}

  std::atomic<bool> scanKeptApart = false;
  std::vector<bool> reportingAtRescan;

 private:
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int sent_[3] = {0, 0, 0};
  bool inReport_ = false;
  bool rescanned_ = false;  // while the report was under way
  int pollsAtRescan_ = 0;
};

// A report's commands go where the last bus scan found the drive, and end
// as for a drive that has gone where it found none.
TEST(DriveRoutes, ACommandGoesWhereTheDriveIsNow) {
  TwoDrives drives;
  DriveRoutes routes({{0, 0}});
  const auto route = routes.Route(0, drives);
  const std::array<std::uint8_t, 6> testUnitReady{};
  EXPECT_TRUE(scsi::ExecScsiRequest(*route, 0, 0, testUnitReady, 6, 0).Succeeded());
  routes.WithoutCommands([&] { routes.Move(0, std::pair{1, 0}); });
  EXPECT_TRUE(scsi::ExecScsiRequest(*route, 0, 0, testUnitReady, 6, 0).Succeeded());
  EXPECT_EQ(drives.sent[0], 1);
  EXPECT_EQ(drives.sent[1], 1);
  routes.WithoutCommands([&] { routes.Move(0, std::nullopt); });
  const auto gone = scsi::ExecScsiRequest(*route, 0, 0, testUnitReady, 6, 0);
  EXPECT_EQ(gone.RequestBlock().SRB_Status, scsi::SS_NO_DEVICE);
  EXPECT_EQ(drives.sent[0] + drives.sent[1], 2);
}

TEST(WatchThreads, ABusRescanNeverWaitsForAScan) {
  Clock clock;
  ScanDuringRescan bus(clock);
  DriveRoutes routes({{0, 0}, {1, 0}, {2, 0}});
  Watch watch(bus, clock, clock, bus, bus, {{0, 0, false}, {1, 0, true}, {2, 0, true}}, &routes);
  watch.Run();
  EXPECT_TRUE(bus.scanKeptApart);
  EXPECT_EQ(bus.reportingAtRescan, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(watch.State(0), DriveState::Reported);
}

}  // namespace
}  // namespace orvane::report
