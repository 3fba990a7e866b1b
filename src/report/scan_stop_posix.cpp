#include <signal.h>

#include <atomic>

#include "report/scan_stop.h"

namespace orvane::report {

namespace {

// Set in the handler, read by every drive's thread: an atomic that takes no
// lock is safe in both places.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStop(int signal) {
  if (requested.exchange(true)) {
    // The second: what the signal does by default, at once.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
}

}  // namespace

void InstallScanStop() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  // A command in flight is carried on; the scan looks at the request
  // between reads.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool ScanStopRequested() { return requested.load(); }

}  // namespace orvane::report
