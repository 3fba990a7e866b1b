// The watch's clock: when a pass began, and the local time printed beside a
// report. Tests give the watch a clock of their own, which moves only when
// they move it.
#pragma once

#include <chrono>
#include <memory>

#include "report/local_time.h"

namespace orvane::watch {

class WatchClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WatchClock() = default;
  virtual TimePoint Now() = 0;
  virtual report::LocalTime LocalNow() = 0;
};

// The machine's own clock.
class SystemWatchClock final : public WatchClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  report::LocalTime LocalNow() override { return report::LocalTimeOf(std::time(nullptr)); }
};

}  // namespace orvane::watch
