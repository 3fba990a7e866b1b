#include "watch/watch.h"

#include <algorithm>
#include <thread>

#include "watch/drive_answers.h"
#include "scsi/aspi.h"

namespace orvane::watch {

Watch::Watch(scsi::Wnaspi32& aspi, WatchClock& clock, report::StopSignals& stops, WatchOutput& output,
             DriveLocator& locator, std::vector<WatchedDrive> drives, DriveRoutes* routes)
    : aspi_(aspi), clock_(clock), stops_(stops), output_(output), locator_(locator), routes_(routes) {
  for (const WatchedDrive& place : drives) {
    Drive& drive = drives_.emplace_back();
    drive.place = place;
    drive.state = place.reportedAtStart ? DriveState::Reported : DriveState::Unknown;
  }
}

bool Watch::Stopping() { return stops_.Requested() || output_.Broken(); }

bool Watch::AnyWatched() const {
  return std::any_of(drives_.begin(), drives_.end(),
                     [](const Drive& d) { return d.state != DriveState::Unwatchable; });
}

bool Watch::AwaitsReport(std::size_t i) const {
  return drives_[i].state != DriveState::Reported;
}

bool Watch::AnyGone() const {
  return std::any_of(drives_.begin(), drives_.end(), [](const Drive& d) {
    const DriveState state = d.state;
    return state == DriveState::Gone || state == DriveState::Lost;
  });
}

void Watch::Run() {
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < drives_.size(); ++i) threads.emplace_back([this, i] { PollLoop(i); });
  // This thread scans the bus again while a drive is gone, every few
  // seconds.
  while (!Stopping() && AnyWatched()) {
    const WatchClock::TimePoint start = clock_.Now();
    RelocateBetweenPolls();
    stops_.WaitUntil(start + kPollInterval);
  }
  for (std::thread& thread : threads) thread.join();
}

void Watch::First(std::size_t i) {
  drives_[i].reporting = true;
  output_.First(i);
  drives_[i].reporting = false;
}

void Watch::PollLoop(std::size_t i) {
  First(i);
  while (!Stopping() && drives_[i].state != DriveState::Unwatchable) {
    // Polls start at least a second apart; a poll that took longer (a slow
    // report) is followed by the next at once, without catching up on the
    // ones it missed.
    const WatchClock::TimePoint start = clock_.Now();
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !rescanningBus_; });
      ++polling_;
    }
    Poll(i);
    {
      std::lock_guard lock(mutex_);
      --polling_;
    }
    changed_.notify_all();
    ReportIfDue(i);
    if (Stopping()) break;
    stops_.WaitUntil(start + kPollInterval);
  }
}

void Watch::RelocateBetweenPolls() {
  if (!AnyGone()) {
    passesSinceRelocation_ = 0;
    return;
  }
  if (++passesSinceRelocation_ < kRelocatePasses) return;
  passesSinceRelocation_ = 0;
  {
    std::unique_lock lock(mutex_);
    rescanningBus_ = true;
    changed_.wait(lock, [this] { return polling_ == 0; });
  }
  Relocate();
  {
    std::lock_guard lock(mutex_);
    rescanningBus_ = false;
  }
  changed_.notify_all();
}

void Watch::PollAll() {
  if (!firstDone_) {
    firstDone_ = true;
    for (std::size_t i = 0; i < drives_.size(); ++i) First(i);
  }
  if (!AnyGone()) {
    passesSinceRelocation_ = 0;
  } else if (++passesSinceRelocation_ >= kRelocatePasses) {
    passesSinceRelocation_ = 0;
    Relocate();
  }
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    if (Stopping()) return;
    Poll(i);
    ReportIfDue(i);
  }
}

void Watch::Relocate() {
  std::vector<bool> reporting;
  for (const Drive& d : drives_) reporting.push_back(d.reporting);
  const auto relocate = [&] {
    const auto places = locator_.Relocate(reporting);
    // A locator that cannot scan the bus leaves every drive where it was.
    if (places.size() != drives_.size()) return;
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      Drive& d = drives_[i];
      if (d.state == DriveState::Unwatchable) continue;
      // A report under way goes on where the drive is now, or ends as for
      // a drive that has gone.
      if (routes_) routes_->Move(i, places[i]);
      if (!places[i]) {
        // Its old place may now be another drive's: it is not asked there.
        MarkGone(i);
        d.state = DriveState::Lost;
        continue;
      }
      if (d.state == DriveState::Lost) d.state = DriveState::Gone;
      d.place.hostAdapter = places[i]->first;
      d.place.targetId = places[i]->second;
    }
  };
  // The reports' commands wait while the bus is scanned, and go on after.
  if (routes_) {
    routes_->WithoutCommands(relocate);
  } else {
    relocate();
  }
}

void Watch::Poll(std::size_t i) {
  const Drive& d = drives_[i];
  if (d.state == DriveState::Unwatchable || d.state == DriveState::Lost) return;
  if (d.asking == Asking::Events) {
    PollEvents(i);
  } else {
    TestUnitReady(i);
  }
}

bool Watch::Settled(std::size_t i, const MediaStatus& media) const {
  if (media.event != MediaEvent::NoChange) return false;
  const DriveState state = drives_[i].state;
  return (state == DriveState::Reported && media.present) || (state == DriveState::Empty && !media.present);
}

void Watch::PollEvents(std::size_t i) {
  Drive& d = drives_[i];
  const auto request = scsi::ExecScsiRequest(aspi_, d.place.hostAdapter, d.place.targetId, kEventStatusCdb,
                                             static_cast<int>(kEventStatusCdb.size()), kEventStatusLength);
  const Answer answer = Classify(request);
  if (!MarkAnswered(i, answer)) return;
  switch (answer) {
    case Answer::Good: break;
    case Answer::UnitAttention:
      // Some drives put the unit attention before this command too; it is
      // taken all the same, and says that the disc changed.
      TestUnitReady(i, {.attention = true, .media = std::nullopt});
      return;
    default:
      // Refused, or answered with a sense the watch cannot read the disc's
      // state from: the drive is asked the other way from now on.
      d.asking = Asking::TestUnitReady;
      TestUnitReady(i);
      return;
  }
  const MediaStatus media = DecodeMediaStatus(request.DataBuffer().first(kEventStatusLength));
  if (!media.answered) {
    d.asking = Asking::TestUnitReady;
    TestUnitReady(i);
    return;
  }
  // A drive not known yet that says it is empty is taken at its word until
  // an event says otherwise; TEST UNIT READY asks it whenever one does.
  if (d.state == DriveState::Unknown && !media.present && media.event == MediaEvent::NoChange)
    d.state = DriveState::Empty;
  if (Settled(i, media)) {
    d.mismatches = 0;
    return;
  }
  TestUnitReady(i, {.attention = false, .media = media});
}

void Watch::TestUnitReady(std::size_t i, PollSeen seen) {
  Drive& d = drives_[i];
  if (seen.attention) DiscChanged(i, seen);
  // Each unit attention is taken by the command that got it, so the command
  // is sent again after each, up to the poll's bound.
  for (int attentions = 0;; ++attentions) {
    const auto request = scsi::ExecScsiRequest(aspi_, d.place.hostAdapter, d.place.targetId, kTestUnitReadyCdb,
                                               static_cast<int>(kTestUnitReadyCdb.size()), 0);
    const Answer answer = Classify(request);
    if (!MarkAnswered(i, answer)) return;
    const bool eventSaidPresent = seen.media && seen.media->present;
    switch (answer) {
      case Answer::UnitAttention:
        seen.attention = true;
        DiscChanged(i, seen);
        if (attentions == kMaxUnitAttentionsPerPoll) return;
        continue;
      case Answer::Good:
        if (AwaitsReport(i)) {
          d.reportDue = false;
        } else if (seen.media) {
          // Ready all along, no unit attention, never seen empty: whatever
          // the event said, this is the disc already reported.
          EventNotBorneOut(i);
          return;
        }
        if (seen.media) d.mismatches = 0;
        return;
      case Answer::NoMedium:
        if (eventSaidPresent) {
          EventNotBorneOut(i);
        } else if (seen.media) {
          d.mismatches = 0;
        }
        Empty(i);
        return;
      case Answer::BecomingReady:
        if (AwaitsReport(i)) d.state = DriveState::SpinningUp;
        return;
      case Answer::Unusable:
        // A disc the drive cannot use: its report says what the drive says.
        if (AwaitsReport(i)) d.reportDue = true;
        return;
      case Answer::IllegalRequest:
        // Every drive has TEST UNIT READY; one that refuses it cannot be
        // watched.
        d.state = DriveState::Unwatchable;
        output_.Unwatchable(i);
        return;
      case Answer::Busy:
      case Answer::NoAnswer: return;
    }
  }
}

void Watch::EventNotBorneOut(std::size_t i) {
  Drive& d = drives_[i];
  if (++d.mismatches >= kMaxEventMismatches) d.asking = Asking::TestUnitReady;
}

void Watch::ReportIfDue(std::size_t i) {
  Drive& d = drives_[i];
  if (!d.reportDue) return;
  const bool lastTry = *d.reportDue;
  d.reportDue.reset();
  Report(i, lastTry);
}

void Watch::Report(std::size_t i, bool lastTry) {
  Drive& d = drives_[i];
  DriveState before = d.state;
  d.reporting = true;
  const bool read = output_.Report(i, lastTry || d.tries + 1 >= kMaxReportTries);
  d.reporting = false;
  // A bus scan meanwhile that did not find the drive has the last word.
  if (!d.state.compare_exchange_strong(before, read ? DriveState::Reported : DriveState::SpinningUp)) return;
  d.tries = read ? 0 : d.tries + 1;
}

void Watch::Empty(std::size_t i) {
  Drive& d = drives_[i];
  if (d.state == DriveState::Reported || d.state == DriveState::Swapped) output_.Ejected(i);
  d.state = DriveState::Empty;
  d.tries = 0;
}

void Watch::DiscChanged(std::size_t i, const PollSeen& seen) {
  Drive& d = drives_[i];
  if (d.state != DriveState::Reported) return;
  // Taken out and another put in between two polls: the first disc was
  // ejected all the same.
  if (seen.media && seen.media->event == MediaEvent::MediaRemoval) {
    Empty(i);
  } else {
    d.state = DriveState::Swapped;
  }
}

void Watch::MarkGone(std::size_t i) {
  Drive& d = drives_[i];
  if (d.state == DriveState::Gone || d.state == DriveState::Lost) return;
  d.state = DriveState::Gone;
  d.busy = false;
  output_.Gone(i);
}

bool Watch::MarkAnswered(std::size_t i, Answer answer) {
  Drive& d = drives_[i];
  if (answer == Answer::NoAnswer) {
    MarkGone(i);
    return false;
  }
  if (d.state == DriveState::Gone) {
    output_.Back(i);
    // Whatever disc it holds now is reported once it is ready.
    d.state = DriveState::Unknown;
    d.tries = 0;
  }
  if (answer == Answer::Busy) {
    // Held by another program, or a passing host error: no verdict on the
    // disc, which keeps its state.
    if (!d.busy) output_.Busy(i);
    d.busy = true;
    return false;
  }
  d.busy = false;
  return true;
}

}  // namespace orvane::watch
