// The scan's progress line on a terminal: percent, LBA, current speed,
// unreadable sectors so far and the time left, redrawn in place at most a
// few times a second and erased when the scan ends. Like the waiting line it
// goes to standard error, and only when that is a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "scan/scan.h"

namespace orvane::scan {

// How often the line may be redrawn at most.
inline constexpr std::chrono::milliseconds kScanProgressInterval{250};

// "Scan [1:0]  12%  LBA 43,210  24.3x  0 unreadable  3m 40s left"; on a
// disc of several tracks with the track being read after the percent
// ("12%  track 3  LBA ..."), the percent of the tracks' sectors.
std::string ScanProgressText(int hostAdapter, int targetId, const Progress& p);

class ScanProgressLine {
 public:
  using Write = std::function<void(std::string_view)>;
  using Now = std::function<std::chrono::nanoseconds()>;
  ScanProgressLine(Write write, Now now, std::chrono::nanoseconds interval = kScanProgressInterval);

  // Draws the line when it is not shown yet or the interval has passed since
  // it was last drawn. Drives scanned at the same time (a watch's) share the
  // line, each drawing it in turn.
  void Update(int hostAdapter, int targetId, const Progress& p);
  // Blanks the line out and leaves the cursor at its start.
  void Clear();

 private:
  std::mutex mutex_;
  Write write_;
  Now now_;
  std::chrono::nanoseconds interval_;
  std::chrono::nanoseconds drawn_{0};
  std::size_t shown_ = 0;  // columns on the terminal; 0: none
};

}  // namespace orvane::scan
