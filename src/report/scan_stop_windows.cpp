#include <windows.h>

#include <atomic>

#include "report/scan_stop.h"

namespace orvane::report {

namespace {

std::atomic<int> requests{0};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first is taken; the second goes on to the default handler, which
  // ends the process.
  return requests.fetch_add(1) == 0 ? TRUE : FALSE;
}

}  // namespace

void InstallScanStop() { SetConsoleCtrlHandler(OnControl, TRUE); }

bool ScanStopRequested() { return requests.load() > 0; }

}  // namespace orvane::report
