// The requests to stop a run (the watch, or the scans): on Linux SIGINT (Ctrl+C), SIGTERM and
// SIGHUP (the terminal closed), on Windows the console's control events
// (Ctrl+C, Ctrl+Break, the console closed, the user logging off, the system
// shutting down). The first ends the watch after its current command or
// report; a second Ctrl+C ends the program at once, with status 130. Each
// platform's build links its own.
#pragma once

#include <memory>

#include <chrono>

namespace orvane::report {

class StopSignals {
 public:
  virtual ~StopSignals() = default;
  // A stop has been asked: the watch ends.
  virtual bool Requested() = 0;
  // Waits until the given moment of the steady clock or until a stop is
  // asked, whichever is first.
  virtual void WaitUntil(std::chrono::steady_clock::time_point until) = 0;
};

// Made once, before start-up and before any other thread starts: from then
// on the first stop request no longer ends the program at once but ends the
// watch after the command or report it is making.
std::unique_ptr<StopSignals> MakeSystemStopSignals();

}  // namespace orvane::report
