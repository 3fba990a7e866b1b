// Drives asked at the same time: the one-shot inspection of every drive at
// once, a recording made of it, and the watch's thread per drive. Run under
// ThreadSanitizer (label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "watch/drive_answers.h"
#include "report/report.h"
#include "watch/watch.h"
#include "scsi/opcodes.h"
#include "scsi/sim/bus_description.h"
#include "scsi/sim/recording_manager.h"
#include "scsi/sim/simulated_manager.h"
#include "scsi/srb.h"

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
  std::vector<std::optional<std::pair<int, int>>> Relocate() override { return {}; }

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

}  // namespace
}  // namespace orvane::report
