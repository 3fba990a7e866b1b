#include <signal.h>

#include "report/scan_stop.h"

namespace orvane::report {

namespace {

volatile sig_atomic_t requests = 0;

void OnStop(int signal) {
  if (requests > 0) {
    // The second: what the signal does by default, at once.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  requests = 1;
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

bool ScanStopRequested() { return requests > 0; }

}  // namespace orvane::report
