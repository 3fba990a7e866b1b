#include "report/watch.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

#include "scsi/aspi.h"
#include "scsi/opcodes.h"
#include "scsi/srb.h"

namespace orvane::report {

namespace {

constexpr std::uint8_t kSenseNotReady = 0x02;
constexpr std::uint8_t kSenseIllegalRequest = 0x05;
constexpr std::uint8_t kSenseUnitAttention = 0x06;
constexpr std::uint8_t kAscBecomingReady = 0x04;  // LOGICAL UNIT NOT READY, ...
constexpr std::uint8_t kAscNoMedium = 0x3A;       // MEDIUM NOT PRESENT

// GET EVENT STATUS NOTIFICATION: byte 1 bit 0 polled, byte 4 the classes
// asked for (bit 4, media), bytes 7-8 the allocation length.
constexpr std::uint8_t kPolled = 0x01;
constexpr std::uint8_t kMediaClassRequest = 0x10;
constexpr std::uint8_t kMediaClass = 4;  // notification class in the answer's byte 2
constexpr std::array<std::uint8_t, 10> kEventStatusCdb{
    scsi::GET_EVENT_STATUS_NOTIFICATION, kPolled, 0, 0, kMediaClassRequest, 0, 0, 0, kEventStatusLength, 0};
constexpr std::array<std::uint8_t, 6> kTestUnitReadyCdb{scsi::TEST_UNIT_READY, 0, 0, 0, 0, 0};

// How a command ended, as far as the watch cares.
enum class Answer {
  Good,
  UnitAttention,
  NoMedium,
  BecomingReady,
  IllegalRequest,
  Refused,   // any other CHECK CONDITION: a disc the drive cannot use, a hardware error
  Busy,      // no verdict: aborted, BUSY, a status without sense; asked again at the next poll
  NoAnswer,  // the drive is not there
};

Answer Classify(const scsi::ScsiRequest& request) {
  const scsi::SRB_ExecSCSICmd& block = request.RequestBlock();
  switch (block.SRB_Status) {
    case scsi::SS_COMP: return Answer::Good;
    case scsi::SS_NO_DEVICE:
    case scsi::SS_INVALID_HA: return Answer::NoAnswer;
    case scsi::SS_ERR: break;
    default: return Answer::Busy;
  }
  const Sense sense = DecodeSense(block.SenseArea);
  if (block.SRB_TargStat != scsi::STATUS_CHKCOND && sense.key == 0) {
    // No status from the drive and no sense: the command never reached it
    // (its node or drive letter is gone), or the target answered BUSY.
    return block.SRB_TargStat == 0 ? Answer::NoAnswer : Answer::Busy;
  }
  switch (sense.key) {
    case kSenseUnitAttention: return Answer::UnitAttention;
    case kSenseIllegalRequest: return Answer::IllegalRequest;
    case kSenseNotReady:
      if (sense.asc == kAscNoMedium) return Answer::NoMedium;
      if (sense.asc == kAscBecomingReady) return Answer::BecomingReady;
      return Answer::Refused;
    default: return Answer::Refused;
  }
}

}  // namespace

std::string TextTime(const LocalTime& t) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string IsoTime(const LocalTime& t) {
  const int offset = std::abs(t.utcOffsetMinutes);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

LocalTime LocalTimeOf(std::time_t t) {
  // Copied at once: the C library's results live in a buffer of its own.
  const std::tm local = *std::localtime(&t);
  const std::tm utc = *std::gmtime(&t);
  // The two days differ by at most one, across a year's end too.
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  LocalTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = std::min(local.tm_sec, 59);  // a leap second shows as :59
  out.utcOffsetMinutes = days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  return out;
}

MediaStatus DecodeMediaStatus(std::span<const std::uint8_t> a) {
  MediaStatus out;
  if (a.size() < 8) return out;
  // Bytes 0-1 count the event descriptor after the 4-byte header: 4 for the
  // media class. Many drives count from byte 2 and say 6; QEMU's drives,
  // like the letter of the command, say 4, which is all the kernel's own
  // media polling asks for.
  const unsigned length = (unsigned{a[0]} << 8) | a[1];
  const bool noEventAvailable = (a[2] & 0x80) != 0;
  if (noEventAvailable || (a[2] & 0x07) != kMediaClass || length < 4) return out;
  out.answered = true;
  out.event = static_cast<MediaEvent>(a[4] & 0x0F);
  out.trayOpen = (a[5] & 0x01) != 0;
  out.present = (a[5] & 0x02) != 0;
  return out;
}

Sense DecodeSense(std::span<const std::uint8_t> s) {
  Sense out;
  if (s.size() < 3) return out;
  const std::uint8_t format = s[0] & 0x7F;
  if (format == 0x72 || format == 0x73) {
    out.key = s[1] & 0x0F;
    out.asc = s[2];
    out.ascq = s.size() > 3 ? s[3] : 0;
  } else {
    out.key = s[2] & 0x0F;
    out.asc = s.size() > 12 ? s[12] : 0;
    out.ascq = s.size() > 13 ? s[13] : 0;
  }
  return out;
}

Watch::Watch(scsi::Wnaspi32& aspi, WatchClock& clock, WatchOutput& output, std::vector<WatchedDrive> drives)
    : aspi_(aspi), clock_(clock), output_(output) {
  for (const WatchedDrive& drive : drives) {
    State state;
    state.drive = drive;
    state.disc = drive.reportedAtStart ? Disc::Reported : Disc::Unknown;
    state_.push_back(state);
  }
}

bool Watch::Stopping() { return clock_.StopRequested() || output_.Broken(); }

bool Watch::AnyWatched() const {
  for (const State& s : state_)
    if (!s.unwatchable) return true;
  return false;
}

void Watch::Run() {
  while (!Stopping() && AnyWatched()) {
    // Each drive is asked once per pass, and passes start at least a
    // second apart; a pass that took longer (a slow report) is followed by
    // the next at once, without catching up on the ones it missed.
    const WatchClock::TimePoint start = clock_.Now();
    PollAll();
    if (Stopping()) break;
    clock_.WaitUntil(start + kPollInterval);
  }
}

void Watch::PollAll() {
  // A drive lost by a scan is gone too.
  const bool anyGone = std::any_of(state_.begin(), state_.end(), [](const State& s) { return s.gone; });
  if (!anyGone) {
    passesSinceRelocation_ = 0;
  } else if (++passesSinceRelocation_ >= kRelocatePasses) {
    passesSinceRelocation_ = 0;
    Relocate();
  }
  for (std::size_t i = 0; i < state_.size(); ++i) {
    if (Stopping()) return;
    Poll(i);
  }
}

void Watch::Relocate() {
  const auto places = output_.Relocate();
  // An output that cannot scan the bus leaves every drive where it was.
  if (places.size() != state_.size()) return;
  for (std::size_t i = 0; i < state_.size(); ++i) {
    State& s = state_[i];
    if (!places[i]) {
      // Its old place may now be another drive's: it is not asked there.
      s.lost = true;
      Reachable(i, false);
      continue;
    }
    s.lost = false;
    s.drive.hostAdapter = places[i]->first;
    s.drive.targetId = places[i]->second;
  }
}

void Watch::Poll(std::size_t i) {
  const State& s = state_[i];
  if (s.unwatchable || s.lost) return;
  if (s.events) {
    PollEvents(i);
  } else {
    TestUnitReady(i);
  }
}

void Watch::PollEvents(std::size_t i) {
  State& s = state_[i];
  const auto request = scsi::ExecScsiRequest(aspi_, s.drive.hostAdapter, s.drive.targetId, kEventStatusCdb,
                                             static_cast<int>(kEventStatusCdb.size()), kEventStatusLength);
  const Answer answer = Classify(request);
  if (!Reachable(i, answer != Answer::NoAnswer)) return;
  switch (answer) {
    case Answer::Good: break;
    case Answer::Busy: return;
    case Answer::UnitAttention:
      // Some drives put the unit attention before this command too; it is
      // taken all the same, and says what an event would.
      s.changed = true;
      TestUnitReady(i);
      return;
    default:
      // Refused, or answered with a sense the watch cannot read the disc's
      // state from: the drive is asked the other way from now on.
      s.events = false;
      TestUnitReady(i);
      return;
  }
  const MediaStatus media = DecodeMediaStatus(request.DataBuffer().first(kEventStatusLength));
  if (!media.answered) {
    s.events = false;
    TestUnitReady(i);
    return;
  }
  const bool stale = s.staleEvent;
  s.staleEvent = false;
  if (!stale) {
    if (media.event == MediaEvent::NewMedia || media.event == MediaEvent::MediaChanged) {
      s.changed = true;
      s.eventSeen = true;
    }
    // Taken out and another put in between two polls: the first disc was
    // ejected all the same.
    if (media.event == MediaEvent::MediaRemoval && s.disc == Disc::Reported) Empty(i);
  }
  if (!media.present) {
    Empty(i);
    return;
  }
  if (s.disc == Disc::Reported && !s.changed) return;
  TestUnitReady(i);
}

void Watch::TestUnitReady(std::size_t i) {
  State& s = state_[i];
  // Each unit attention is taken by the command that got it; a drive may
  // hold more than one (a reset and a medium change), so the command is
  // repeated, a few times at most.
  for (int attention = 0; attention <= kMaxUnitAttentionsPerPoll; ++attention) {
    const auto request = scsi::ExecScsiRequest(aspi_, s.drive.hostAdapter, s.drive.targetId, kTestUnitReadyCdb,
                                               static_cast<int>(kTestUnitReadyCdb.size()), 0);
    const Answer answer = Classify(request);
    if (!Reachable(i, answer != Answer::NoAnswer)) return;
    switch (answer) {
      case Answer::UnitAttention: s.changed = true; continue;
      case Answer::Good:
        if (s.disc != Disc::Reported || s.changed) Report(i, false);
        return;
      case Answer::NoMedium: Empty(i); return;
      case Answer::BecomingReady:
        if (s.disc != Disc::Reported || s.changed) s.disc = Disc::NotReady;
        return;
      case Answer::Refused:
        // A disc the drive cannot use: its report says what the drive says.
        if (s.disc != Disc::Reported || s.changed) Report(i, true);
        return;
      case Answer::IllegalRequest:
        // Every drive has TEST UNIT READY; one that refuses it cannot be
        // watched.
        s.unwatchable = true;
        output_.Unwatchable(i);
        return;
      case Answer::Busy:
      case Answer::NoAnswer: return;
    }
  }
}

void Watch::Report(std::size_t i, bool lastTry) {
  State& s = state_[i];
  if (output_.Report(i, lastTry || s.tries + 1 >= kMaxReportTries)) {
    s.disc = Disc::Reported;
    s.changed = false;
    s.tries = 0;
    // A disc found without its event (by a unit attention, or by its
    // presence after the removal's event) still has that event queued.
    s.staleEvent = !s.eventSeen;
    s.eventSeen = false;
  } else {
    s.disc = Disc::NotReady;
    ++s.tries;
  }
}

void Watch::Empty(std::size_t i) {
  State& s = state_[i];
  if (s.disc == Disc::Reported) output_.Ejected(i);
  s.disc = Disc::Empty;
  s.changed = false;
  s.eventSeen = false;
  s.tries = 0;
}

bool Watch::Reachable(std::size_t i, bool answered) {
  State& s = state_[i];
  if (!answered) {
    if (!s.gone) {
      s.gone = true;
      output_.Gone(i);
    }
    return false;
  }
  if (s.gone) {
    s.gone = false;
    output_.Back(i);
    // Whatever disc it holds now is reported once it is ready.
    s.disc = Disc::Unknown;
    s.changed = false;
    s.tries = 0;
    s.staleEvent = false;
  }
  return true;
}

}  // namespace orvane::report
