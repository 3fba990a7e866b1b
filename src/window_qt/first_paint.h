// A probe for the start-up benchmark (bench/startup.py): with the
// environment variable ORVANE_BENCH_FIRST_PAINT set, the program prints the
// CLOCK_MONOTONIC time at which its window has been painted for the first
// time and the processor time the process has used until then, and quits.
// Without the variable nothing is installed. The benchmark's floor program
// (bench/floor_window.cpp) uses the same probe, so both are measured to the
// same point.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orvane::window_qt {

inline constexpr const char* kFirstPaintVariable = "ORVANE_BENCH_FIRST_PAINT";

namespace detail {

class FirstPaintProbe final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Queued: it runs once the paint that has just begun, of the window and
      // all its controls, has been done and flushed to the display.
      QMetaObject::invokeMethod(
          this,
          [] {
            timespec now{};
            timespec cpu{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::printf("first-paint %lld %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                        static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::exit(0);
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace detail

// Installs the probe on the top-level window when the variable is set.
inline void InstallFirstPaintProbe(QWidget& window) {
  if (!std::getenv(kFirstPaintVariable)) return;
  window.installEventFilter(new detail::FirstPaintProbe(&window));
}

}  // namespace orvane::window_qt
