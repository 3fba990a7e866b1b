// Watching drives for discs: after the first reports, each chosen drive is
// asked about once a second what it holds, and a disc that has become ready
// gets its INFO report. The watch knows nothing of terminals or of time
// itself: what it prints goes to a WatchOutput, the time comes from a
// WatchClock, the waiting and the request to stop from report::StopSignals, and a
// new scan of the bus from a DriveLocator, so that tests drive it poll by
// poll and never sleep.
//
// How a drive is asked:
//   - GET EVENT STATUS NOTIFICATION (4Ah), polled, media class, where the
//     drive answers it: one command a second while nothing happens. Events
//     say when to look: an event, or a media status that differs from what
//     the watch knows, is followed by TEST UNIT READY, which says what is
//     there. A drive that refuses the command (ILLEGAL REQUEST), answers
//     "no event available" or answers for another class is asked with
//     TEST UNIT READY alone from then on.
//   - TEST UNIT READY (00h) when the drive has a disc that is not reported
//     yet, after an event, and instead of the above on a drive without it.
//
// Drives and USB bridges lie about events: one returns "new media" on every
// poll, another "no media" whatever it holds. An event that the drive's
// readiness does not bear out (no unit attention, the disc never seen
// absent, the drive ready all along) makes no report, and after a few in a
// row the drive is asked with TEST UNIT READY alone. So a disc is reported
// once, and only a real change (a UNIT ATTENTION, or the disc absent in
// between) reports another.
//
// The unit attention: after a disc change a drive answers the next command
// that needs the disc with CHECK CONDITION, UNIT ATTENTION (sense key 6),
// once. GET EVENT STATUS NOTIFICATION never reports it (it is answered
// whatever the unit attention), so the TEST UNIT READY that follows an event
// takes it; on a drive without events the unit attention itself is the
// event. Either way the drive's INFO report that follows reads the disc
// instead of saying "New Disk in Drive", unless the drive still says so at
// the last try.
//
// A drive that another program holds (opened exclusively, a burning
// program), or whose host reports a passing error, is busy, not gone: the
// watch says so once, keeps what it knew of the disc, and asks again.
//
// Each drive is polled and reported from a thread of its own, so a drive
// that takes 30 s over a report (or twenty minutes over its read scan) never
// holds the poll or the report of another. On each drive, each command is
// sent and awaited through ExecScsiRequest before the next, so a drive never
// has two commands outstanding. A new scan of the bus (while a drive is
// gone) waits until no poll is under way and holds the next ones until it
// is done, as the adapter numbers may change under it. It never waits for a
// report: a drive making one is busy with it, is not asked by the bus scan,
// and its report's commands go to where the scan found it (DriveRoutes).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "watch/drive_answers.h"
#include "watch/drive_routes.h"
#include "report/stop_signals.h"
#include "watch/watch_clock.h"
#include "scsi/wnaspi32.h"

namespace orvane::watch {

// What the watch tells, per drive (by its index in the watched list).
class WatchOutput {
 public:
  virtual ~WatchOutput() = default;
  // The drive's first report, made before the watch began, completed (its
  // read scan) and printed, when it has one waiting. Called from the drive's
  // own thread before its first poll, also when a stop has been asked:
  // every report made is printed.
  virtual void First(std::size_t /*drive*/) {}
  // Runs the INFO command on the drive. When the report read the disc, or
  // when lastTry is set, prints it and returns true; otherwise (the drive
  // still said "not ready" or "new disk") prints nothing and returns false,
  // and the watch tries again at a later poll.
  virtual bool Report(std::size_t drive, bool lastTry) = 0;
  virtual void Ejected(std::size_t drive) = 0;
  virtual void Gone(std::size_t drive) = 0;
  virtual void Back(std::size_t drive) = 0;
  // Another program holds the drive, or its host had a passing error: said
  // once until the drive answers again.
  virtual void Busy(std::size_t drive) = 0;
  // The drive answers neither command in a way that tells whether it holds
  // a disc; it is no longer asked.
  virtual void Unwatchable(std::size_t drive) = 0;
  // The output can no longer be written: the watch ends.
  virtual bool Broken() const { return false; }
};

// Finds the watched drives again after a new scan of the bus.
class DriveLocator {
 public:
  virtual ~DriveLocator() = default;
  // Scans the bus again and says where each watched drive is now (its
  // adapter and target), by its index; nullopt for one not found. Asked
  // while a drive is gone: a drive that comes back on another adapter (a
  // USB drive plugged in again gets a new host) is found there, and a scan
  // may renumber the adapters of the others. An empty answer: the bus
  // cannot be scanned, every drive stays where it was. reporting: by index,
  // the drives busy with a report, which the scan does not ask (they are
  // there: they answer their report's commands).
  virtual std::vector<std::optional<std::pair<int, int>>> Relocate(const std::vector<bool>& reporting) = 0;
};

struct WatchedDrive {
  int hostAdapter = 0;
  int targetId = 0;
  // The first report read the disc in it: that disc is not reported again.
  bool reportedAtStart = false;
};

inline constexpr int kMaxReportTries = 3;
// A drive may hold more than one unit attention (a reset and a medium
// change): this many are passed over in one poll, each by a TEST UNIT READY
// sent again, and the one sent after the last of them ends the poll
// whatever it answers.
inline constexpr int kMaxUnitAttentionsPerPoll = 4;
inline constexpr std::chrono::seconds kPollInterval{1};
// After this many events in a row that the drive's readiness did not bear
// out, the drive is asked with TEST UNIT READY alone.
inline constexpr int kMaxEventMismatches = 3;
// While a drive is gone, the bus is scanned again every this many passes.
inline constexpr int kRelocatePasses = 5;

// What a poll has seen before its TEST UNIT READY.
struct PollSeen {
  bool attention = false;            // a unit attention: the disc changed
  std::optional<MediaStatus> media;  // the event answer that made the watch look
};

// What a watched drive is doing, as far as the watch knows.
enum class DriveState {
  Unknown,      // not known yet what it holds (at start, or back after it was gone)
  Empty,        // no disc in it
  SpinningUp,   // a disc is in, not ready yet or not read by its report yet
  Reported,     // the disc in it has been reported
  Swapped,      // it said "another disc" after its disc was reported: the new one is to be reported
  Gone,         // it did not answer: its node or drive letter is gone
  Lost,         // a new scan of the bus did not find it; it is not asked at its old place
  Unwatchable,  // it refuses TEST UNIT READY and is no longer asked
};

class Watch {
 public:
  // routes: where the reports' commands go, moved with each bus scan; none
  // where the output sends them at the drives' first places (tests).
  Watch(scsi::Wnaspi32& aspi, WatchClock& clock, report::StopSignals& stops, WatchOutput& output, DriveLocator& locator,
        std::vector<WatchedDrive> drives, DriveRoutes* routes = nullptr);

  // Polls until a stop is asked, each drive from its own thread, at most
  // once a second; a stop asked while a report is made ends the watch after
  // that report.
  void Run();
  // One poll of every drive, in the order given, from the calling thread
  // (tests call it directly); the first also completes the first reports.
  void PollAll();

  // What the watch knows of a drive, for tests.
  DriveState State(std::size_t drive) const { return drives_[drive].state; }
  bool UsesEvents(std::size_t drive) const { return drives_[drive].asking == Asking::Events; }

 private:
  enum class Asking { Events, TestUnitReady };
  struct Drive {
    WatchedDrive place;
    // Read by the thread that scans the bus again, written by the drive's.
    std::atomic<DriveState> state = DriveState::Unknown;
    Asking asking = Asking::Events;
    bool busy = false;    // said busy and not answered since
    int mismatches = 0;   // events in a row that TEST UNIT READY did not bear out
    int tries = 0;        // reports of this disc that did not read it
    // A poll found a disc to report: the report follows the poll, outside
    // what a bus scan waits for; set: its last try.
    std::optional<bool> reportDue;
    // Making a report (INFO and its read scan): the bus scan does not ask it.
    std::atomic<bool> reporting = false;
  };
  void Relocate();
  bool AnyGone() const;
  // Drive i's thread: its polls, a second apart, until the watch ends.
  void PollLoop(std::size_t i);
  // Between two passes of Run: the bus scanned again while a drive is gone,
  // with every poll held meanwhile.
  void RelocateBetweenPolls();
  void Poll(std::size_t i);
  void PollEvents(std::size_t i);
  void TestUnitReady(std::size_t i, PollSeen seen = PollSeen{});
  // The event answer says what the watch already knows.
  bool Settled(std::size_t i, const MediaStatus& media) const;
  void EventNotBorneOut(std::size_t i);
  void Report(std::size_t i, bool lastTry);
  // The report a poll found due, after the poll.
  void ReportIfDue(std::size_t i);
  void First(std::size_t i);
  void Empty(std::size_t i);
  // A unit attention: the disc changed (an event of removal before it: the
  // reported disc was taken out first).
  void DiscChanged(std::size_t i, const PollSeen& seen);
  // The drive gave no answer: it is gone, said once.
  void MarkGone(std::size_t i);
  // The drive answered: when it was gone it is back, said once, and what it
  // holds is found anew. False when the answer was "busy".
  bool MarkAnswered(std::size_t i, Answer answer);
  bool AwaitsReport(std::size_t i) const;
  bool AnyWatched() const;
  bool Stopping();

  scsi::Wnaspi32& aspi_;
  WatchClock& clock_;
  report::StopSignals& stops_;
  WatchOutput& output_;
  DriveLocator& locator_;
  DriveRoutes* routes_;
  int passesSinceRelocation_ = 0;
  bool firstDone_ = false;  // PollAll has completed the first reports
  std::deque<Drive> drives_;

  // Run's threads: a poll starts only while no scan is asked for.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool rescanningBus_ = false;
  int polling_ = 0;  // polls under way (not the reports that follow them)
};

}  // namespace orvane::watch
