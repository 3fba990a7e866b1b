// The rules of the space-used gauge, apart from any painting: a minimum of 0,
// a maximum and a progress, both clamped as the gauge component clamps them,
// and the percentage derived from them.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace orvane::app {

// The gauge's refusal of a maximum below its minimum:
// "Value must be between 1 and 2147483647".
class GaugeRangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GaugeState {
 public:
  std::int32_t MinValue() const { return min_; }
  std::int32_t MaxValue() const { return max_; }
  std::int32_t Progress() const { return progress_; }

  // Returns true when the gauge must be redrawn. A value below the minimum is
  // refused with GaugeRangeError and changes nothing.
  bool SetMaxValue(std::int32_t value);
  // Clamps to [minimum, maximum]. Returns true when the percentage changed
  // (the gauge is then redrawn).
  bool SetProgress(std::int32_t value);

  // The integer part of 100 * (progress - min) / (max - min); 0 when max == min.
  int Percent() const;

 private:
  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  std::int32_t progress_ = 0;
};

}  // namespace orvane::app
