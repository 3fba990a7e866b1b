// The console's control events come on a thread of their own, which the
// system starts for the handler. The first asks the watch to stop and wakes
// it if it waits; a second Ctrl+C or Ctrl+Break ends the program at once
// with status 130, even while a drive keeps a command for its whole
// timeout. For the events after which Windows ends the process as soon as
// the handler returns (the console closed, log-off, shut-down), the handler
// waits until the watch has finished its report, a few seconds at most.
#include <windows.h>

#include <atomic>
#include <chrono>

#include "report/stop_signals.h"

namespace orvane::report {

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_stopEvent = nullptr;
HANDLE g_doneEvent = nullptr;

// Windows gives a handler about 5 s after the console closes.
constexpr DWORD kCloseWaitMs = 4000;

// The exit status of a program ended by Ctrl+C, as a POSIX shell gives it.
constexpr UINT kInterruptedStatus = 130;

BOOL WINAPI OnConsoleEvent(DWORD type) {
  const bool again = g_stop.exchange(true);
  if (again && (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)) ExitProcess(kInterruptedStatus);
  SetEvent(g_stopEvent);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(g_doneEvent, kCloseWaitMs);
  return TRUE;
}

class WindowsStopSignals final : public StopSignals {
 public:
  WindowsStopSignals() {
    g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }
  ~WindowsStopSignals() override {
    // The report is written: a handler waiting for it may let Windows go on.
    SetEvent(g_doneEvent);
  }

  void WaitUntil(std::chrono::steady_clock::time_point until) override {
    while (!g_stop.load()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      WaitForSingleObject(g_stopEvent, static_cast<DWORD>(left.count()));
    }
  }

  bool Requested() override { return g_stop.load(); }
};

}  // namespace

std::unique_ptr<StopSignals> MakeSystemStopSignals() { return std::make_unique<WindowsStopSignals>(); }

}  // namespace orvane::report
