// Watching drives for discs: after the first reports, each chosen drive is
// asked about once a second what it holds, and a disc that has become ready
// gets its INFO report. The watch knows nothing of terminals or of time
// itself: what it prints goes to a WatchOutput, and the time, the waiting
// and the request to stop come from a WatchClock, so that tests drive it
// poll by poll and never sleep.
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
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "scsi/wnaspi32.h"

namespace orvane::report {

// A moment of local time, as the clock of the machine shows it.
struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int utcOffsetMinutes = 0;  // east of Greenwich positive
};

// "2026-12-17 06:30:12"
std::string TextTime(const LocalTime& t);
// ISO 8601 with the offset: "2026-12-17T06:30:12+01:00"
std::string IsoTime(const LocalTime& t);
// The local time of t with its offset from UTC, from the C library's view
// of the time zone.
LocalTime LocalTimeOf(std::time_t t);

class WatchClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WatchClock() = default;
  virtual TimePoint Now() = 0;
  virtual LocalTime LocalNow() = 0;
  // Waits until the given moment or until a stop is asked, whichever is first.
  virtual void WaitUntil(TimePoint until) = 0;
  // Ctrl+C, SIGTERM or the console's close: the watch ends.
  virtual bool StopRequested() = 0;
};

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
  // Scans the bus again and says where each watched drive is now (its
  // adapter and target), by its index; nullopt for one not found. Asked
  // while a drive is gone: a drive that comes back on another adapter (a
  // USB drive plugged in again gets a new host) is found there, and a scan
  // may renumber the adapters of the others.
  virtual std::vector<std::optional<std::pair<int, int>>> Relocate() { return {}; }
};

struct WatchedDrive {
  int hostAdapter = 0;
  int targetId = 0;
  // The first report read the disc in it: that disc is not reported again.
  bool reportedAtStart = false;
};

// What the answers of the commands mean (scsi::TEST_UNIT_READY and
// scsi::GET_EVENT_STATUS_NOTIFICATION).
inline constexpr int kEventStatusLength = 8;  // header and one media event descriptor

// Media event codes (descriptor byte 0, bits 3-0).
enum class MediaEvent : std::uint8_t {
  NoChange = 0,
  EjectRequest = 1,
  NewMedia = 2,
  MediaRemoval = 3,
  MediaChanged = 4,
};

struct MediaStatus {
  bool answered = false;  // a media class event was reported
  MediaEvent event = MediaEvent::NoChange;
  bool present = false;
  bool trayOpen = false;
};
// Reads an 8-byte answer of GET EVENT STATUS NOTIFICATION; answered is false
// when it says "no event available", names another class or is too short.
MediaStatus DecodeMediaStatus(std::span<const std::uint8_t> answer);

// Sense key, additional sense code and qualifier of fixed-format (70h, 71h)
// or descriptor-format (72h, 73h) sense data.
struct Sense {
  std::uint8_t key = 0, asc = 0, ascq = 0;
};
Sense DecodeSense(std::span<const std::uint8_t> sense);

inline constexpr int kMaxReportTries = 3;
inline constexpr int kMaxUnitAttentionsPerPoll = 4;
inline constexpr std::chrono::seconds kPollInterval{1};
// While a drive is gone, the bus is scanned again every this many passes.
inline constexpr int kRelocatePasses = 5;

class Watch {
 public:
  Watch(scsi::Wnaspi32& aspi, WatchClock& clock, WatchOutput& output, std::vector<WatchedDrive> drives);

  // Polls until a stop is asked; a stop asked while a report is made ends
  // the watch after that report.
  void Run();
  // One poll of every drive, in the order given (tests call it directly).
  void PollAll();

  // What the watch knows of a drive, for tests.
  enum class Disc { Unknown, Empty, NotReady, Reported };
  Disc DiscState(std::size_t drive) const { return state_[drive].disc; }
  bool IsGone(std::size_t drive) const { return state_[drive].gone; }
  bool UsesEvents(std::size_t drive) const { return state_[drive].events; }
  bool Watching(std::size_t drive) const { return !state_[drive].unwatchable; }

 private:
  struct State {
    WatchedDrive drive;
    Disc disc = Disc::Unknown;
    bool events = true;   // asked with GET EVENT STATUS NOTIFICATION
    bool changed = false;  // an event or a unit attention said "another disc" since the last report
    // The next event is about a disc already reported: the one reported at
    // start (a drive keeps an event until it is asked), or one found
    // without its event (by a unit attention before it, or present after a
    // removal's event with the insertion's still queued). Only then: after
    // a disc found by its event the next event is another disc's, even one
    // swapped in right after the report (a drive that holds one event
    // flag, as QEMU's do, gives no removal before it).
    bool staleEvent = true;
    bool eventSeen = false;  // the disc being found came with its event
    bool gone = false;
    bool lost = false;  // the last scan did not find it: its place is unknown
    bool unwatchable = false;
    int tries = 0;  // reports of this disc that did not read it
  };

  void Relocate();
  void Poll(std::size_t i);
  void PollEvents(std::size_t i);
  void TestUnitReady(std::size_t i);
  void Report(std::size_t i, bool lastTry);
  void Empty(std::size_t i);
  // False when the drive gave no answer: says "gone" once. True when it
  // answered: says "back" once when it was gone.
  bool Reachable(std::size_t i, bool answered);
  bool AnyWatched() const;
  bool Stopping();

  scsi::Wnaspi32& aspi_;
  WatchClock& clock_;
  WatchOutput& output_;
  int passesSinceRelocation_ = 0;
  std::vector<State> state_;
};

}  // namespace orvane::report
