// What the disc steps write to: the report area and the space gauge. The
// window implements it, and so does the headless report tool.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::disc {

class ReportTarget {
 public:
  virtual ~ReportTarget() = default;
  // Appends one line at the end of the report; an empty text appends an empty line.
  virtual void AppendReportLine(std::string_view line) = 0;
  // Sets the gauge's maximum, then its progress. A maximum the gauge refuses
  // raises its error (GaugeRangeError) before the progress is touched.
  virtual void SetSpaceGauge(std::int32_t maximum, std::int32_t progress) = 0;
};

}  // namespace orvane::disc
