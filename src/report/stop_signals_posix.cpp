// SIGINT and SIGTERM are blocked in every thread (threads made later inherit
// the mask) and taken where the watch looks for them: while it waits
// between polls (sigtimedwait), and between drives (sigpending). So a signal
// never cuts a report or a drive command short, and one that comes in the
// middle of a report ends the watch right after it.
#include <signal.h>

#include <cerrno>
#include <chrono>

#include "report/stop_signals.h"

namespace orvane::report {

namespace {

class PosixStopSignals final : public StopSignals {
 public:
  PosixStopSignals() {
    sigemptyset(&stops_);
    sigaddset(&stops_, SIGINT);
    sigaddset(&stops_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops_, nullptr);
  }

  void WaitUntil(WatchClock::TimePoint until) override {
    while (!stop_) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= WatchClock::TimePoint::duration::zero()) return;
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
      const timespec timeout{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
      if (sigtimedwait(&stops_, nullptr, &timeout) > 0) stop_ = true;
      // Otherwise the time is up (EAGAIN), or another signal came (EINTR).
    }
  }

  bool Requested() override {
    if (!stop_) {
      sigset_t pending;
      sigemptyset(&pending);
      if (sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1)) {
        const timespec now{0, 0};
        sigtimedwait(&stops_, nullptr, &now);  // taken, so it is not left pending
        stop_ = true;
      }
    }
    return stop_;
  }

 private:
  sigset_t stops_;
  bool stop_ = false;
};

}  // namespace

std::unique_ptr<StopSignals> MakeSystemStopSignals() { return std::make_unique<PosixStopSignals>(); }

}  // namespace orvane::report
