// SIGINT, SIGTERM and SIGHUP are blocked in every thread (threads made
// later inherit the mask) and taken by one thread of their own with
// sigwait. The first asks the watch to stop: it ends after the command or
// the report it is making, and a wait between polls ends at once. A second
// one ends the program at once with status 130, even while a drive keeps a
// command for its whole timeout: every block the watch has written is
// flushed already, each as it was written.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "report/stop_signals.h"

namespace orvane::report {

namespace {

// Shared with the signal thread, which lives as long as the process: the
// mutex and the condition are never destroyed, since that thread may still
// use them while the program returns from main after a stop.
std::atomic<bool> g_stop{false};
struct Wake {
  std::mutex mutex;
  std::condition_variable stopped;
};
// Built in static storage and never destroyed: no heap block is left for a
// leak checker to count at exit.
alignas(Wake) unsigned char g_wakeStorage[sizeof(Wake)];
Wake& g_wake = *::new (static_cast<void*>(g_wakeStorage)) Wake;

// The exit status of a program ended by Ctrl+C (128 + SIGINT), as a shell
// gives it.
constexpr int kInterruptedStatus = 130;

void TakeSignals(sigset_t signals) {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (g_stop.exchange(true)) _exit(kInterruptedStatus);
    std::lock_guard lock(g_wake.mutex);
    g_wake.stopped.notify_all();
  }
}

class PosixStopSignals final : public StopSignals {
 public:
  PosixStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread(TakeSignals, stops).detach();
  }

  void WaitUntil(std::chrono::steady_clock::time_point until) override {
    std::unique_lock lock(g_wake.mutex);
    g_wake.stopped.wait_until(lock, until, [] { return g_stop.load(); });
  }

  bool Requested() override { return g_stop.load(); }
};

}  // namespace

std::unique_ptr<StopSignals> MakeSystemStopSignals() { return std::make_unique<PosixStopSignals>(); }

}  // namespace orvane::report
