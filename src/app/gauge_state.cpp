#include "app/gauge_state.h"

#include <fmt/format.h>

#include <limits>

namespace orvane::app {

bool GaugeState::SetMaxValue(std::int32_t value) {
  if (value == max_) return false;
  if (value < min_) {
    // The component names min + 1 as the lower bound, although a maximum
    // equal to the minimum is accepted.
    throw GaugeRangeError(fmt::format("Value must be between {} and {}", static_cast<std::int64_t>(min_) + 1,
                                      std::numeric_limits<std::int32_t>::max()));
  }
  max_ = value;
  if (progress_ > max_) progress_ = max_;
  return true;
}

bool GaugeState::SetProgress(std::int32_t value) {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  if (value == progress_) return false;
  const int before = Percent();
  progress_ = value;
  return Percent() != before;
}

int GaugeState::Percent() const {
  if (max_ == min_) return 0;
  // 64-bit: progress - min can reach 2^31 - 1, times 100.
  return static_cast<int>(100 * (static_cast<std::int64_t>(progress_) - min_) /
                          (static_cast<std::int64_t>(max_) - min_));
}

}  // namespace orvane::app
