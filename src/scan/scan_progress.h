// The scan's progress line on a terminal: percent, LBA, current speed,
// unreadable sectors so far and the time left, given anew at most a few
// times a second and taken away when the scan ends. What draws it is the
// caller's (the report tool's status line on standard error, which it
// shares with the waiting line).
#pragma once

#include <chrono>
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
// Its figures alone, as a scan window's status line shows them: "LBA
// 43,210  24.3x  0 unreadable  3m 40s left".
std::string ScanProgressFigures(const Progress& p);
// The sectors looked at so far, of p.sectors.
std::uint64_t ProgressDone(const Progress& p);

class ScanProgressLine {
 public:
  // Shows the line's text in place of the one before; empty: no line.
  using Show = std::function<void(std::string_view)>;
  using Now = std::function<std::chrono::nanoseconds()>;
  ScanProgressLine(Show show, Now now, std::chrono::nanoseconds interval = kScanProgressInterval);

  // Gives the line when it is not shown yet or the interval has passed since
  // it was last given. Drives scanned at the same time (a watch's) share the
  // line, each giving it in turn.
  void Update(int hostAdapter, int targetId, const Progress& p);
  // Takes the line away.
  void Clear();

 private:
  std::mutex mutex_;
  Show show_;
  Now now_;
  std::chrono::nanoseconds interval_;
  std::chrono::nanoseconds drawn_{0};
  bool shown_ = false;
};

}  // namespace orvane::scan
