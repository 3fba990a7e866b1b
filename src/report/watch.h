// Watching drives for discs: after the first reports, each chosen drive is
// asked about once a second what it holds, and a disc that has become ready
// gets its INFO report. The watch knows nothing of terminals or of time
// itself: what it prints goes to a WatchOutput, the time comes from a
// WatchClock, the waiting and the request to stop from StopSignals, and a
// new scan of the bus from a DriveLocator, so that tests drive it poll by
// poll and never sleep.
//
// How a drive is asked:
//   - GET EVENT STATUS NOTIFICATION (4Ah), polled, media class, where the
//     drive answers it: one command a second while nothing happens. Its
//     media status tells whether a disc is in; its event (new media, media
//     changed, media removal) tells that the disc was changed between two
//     polls. A drive that refuses the command (ILLEGAL REQUEST), answers
//     "no event available" or answers for another class is asked with
//     TEST UNIT READY from then on.
//   - TEST UNIT READY (00h) when the drive has a disc that is not reported
//     yet, and instead of the above on a drive without it.
//
// The unit attention: after a disc change a drive answers the next command
// that needs the disc with CHECK CONDITION, UNIT ATTENTION (sense key 6),
// once. GET EVENT STATUS NOTIFICATION never reports it (it is answered
// whatever the unit attention), so on an event drive the event says "a new
// disc" and the TEST UNIT READY that follows takes the unit attention; on a
// drive without the command the unit attention itself is the event, and the
// TEST UNIT READY that got it has taken it. Either way the drive's INFO
// report that follows reads the disc instead of saying "New Disk in Drive".
//
// Each command is sent and awaited through ExecScsiRequest before the next,
// so a drive never has two commands outstanding.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "report/stop_signals.h"
#include "report/watch_clock.h"
#include "scsi/wnaspi32.h"

namespace orvane::report {

// What the watch tells, per drive (by its index in the watched list).
class WatchOutput {
 public:
  virtual ~WatchOutput() = default;
  // Runs the INFO command on the drive. When the report read the disc, or
  // when lastTry is set, prints it and returns true; otherwise (the drive
  // still said "not ready" or "new disk") prints nothing and returns false,
  // and the watch tries again at a later poll.
  virtual bool Report(std::size_t drive, bool lastTry) = 0;
  virtual void Ejected(std::size_t drive) = 0;
  virtual void Gone(std::size_t drive) = 0;
  virtual void Back(std::size_t drive) = 0;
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
  // cannot be scanned, every drive stays where it was.
  virtual std::vector<std::optional<std::pair<int, int>>> Relocate() = 0;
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
// While a drive is gone, the bus is scanned again every this many passes.
inline constexpr int kRelocatePasses = 5;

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
  Watch(scsi::Wnaspi32& aspi, WatchClock& clock, StopSignals& stops, WatchOutput& output, DriveLocator& locator,
        std::vector<WatchedDrive> drives);

  // Polls until a stop is asked; a stop asked while a report is made ends
  // the watch after that report.
  void Run();
  // One poll of every drive, in the order given (tests call it directly).
  void PollAll();

  // What the watch knows of a drive, for tests.
  DriveState State(std::size_t drive) const { return drives_[drive].state; }
  bool UsesEvents(std::size_t drive) const { return drives_[drive].asking == Asking::Events; }

 private:
  enum class Asking { Events, TestUnitReady };
  // What the next media event of an event drive is about.
  enum class EventNote {
    Fresh,           // it is news
    OfReportedDisc,  // the disc just reported came without its event, which is still queued
    CameWithDisc,    // the disc being found came with its event
  };
  struct Drive {
    WatchedDrive place;
    DriveState state = DriveState::Unknown;
    Asking asking = Asking::Events;
    // A drive keeps an event until it is asked: the one of the disc
    // reported at start is stale. So is the event of a disc found without
    // it (by a unit attention before it, or present after a removal's event
    // with the insertion's still queued). After a disc found by its event,
    // though, the next event is another disc's, even one swapped in right
    // after the report (a drive that holds one event flag, as QEMU's do,
    // gives no removal before it).
    EventNote event = EventNote::OfReportedDisc;
    int tries = 0;  // reports of this disc that did not read it
  };

  void Relocate();
  void Poll(std::size_t i);
  void PollEvents(std::size_t i);
  void TestUnitReady(std::size_t i);
  void Report(std::size_t i, bool lastTry);
  void Empty(std::size_t i);
  // The drive said that its disc changed.
  void DiscChanged(std::size_t i);
  // The drive gave no answer: it is gone, said once.
  void MarkGone(std::size_t i);
  // The drive answered: when it was gone it is back, said once, and what it
  // holds is found anew.
  void MarkAnswered(std::size_t i);
  bool AwaitsReport(std::size_t i) const;
  bool AnyWatched() const;
  bool Stopping();

  scsi::Wnaspi32& aspi_;
  WatchClock& clock_;
  StopSignals& stops_;
  WatchOutput& output_;
  DriveLocator& locator_;
  int passesSinceRelocation_ = 0;
  std::vector<Drive> drives_;
};

}  // namespace orvane::report
