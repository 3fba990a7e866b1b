/*
 * Turns a Progress into status text and limits how often a shared line is redrawn.
 * ScanProgressText puts address, percent and track before ScanProgressFigures; both count with
 * ProgressDone. ScanProgressLine keeps one time stamp and one flag, guarded by its mutex, for all
 * scans that use it.
 */
#include "scan/scan_progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "scan/scan_output.h"

namespace orvane::scan {

std::uint64_t ProgressDone(const Progress& p) { return p.done.value_or(p.lba); }

std::string ScanProgressFigures(const Progress& p) {
  const std::uint64_t done = ProgressDone(p);
  std::string left = "--";
  // Avoids dividing by zero and an unsigned wrap in p.sectors - done. 1,000 of 4,000 sectors in
  // 100 s leaves 300 s.
  if (done > 0 && done <= p.sectors) {
    const double seconds = std::chrono::duration<double>(p.elapsed).count();
    left = DurationText(seconds * static_cast<double>(p.sectors - done) / static_cast<double>(done));
  }
  return fmt::format("LBA {}  {:.1f}x  {} unreadable  {} left", Grouped(p.lba),
                     p.oneTimesKbps > 0 ? p.currentKbps / p.oneTimesKbps : 0.0, Grouped(p.unreadable), left);
}

std::string ScanProgressText(int hostAdapter, int targetId, const Progress& p) {
  const std::uint64_t done = ProgressDone(p);
  const unsigned percent = p.sectors == 0 ? 100 : static_cast<unsigned>(std::min<std::uint64_t>(done, p.sectors) * 100 / p.sectors);
  // On a disc of several tracks, the track being read.
  const std::string track = p.track > 0 ? fmt::format("  track {}", p.track) : std::string();
  return fmt::format("Scan [{}:{}]  {}%{}  {}", hostAdapter, targetId, percent, track, ScanProgressFigures(p));
}

ScanProgressLine::ScanProgressLine(Show show, Now now, std::chrono::nanoseconds interval)
    : show_(std::move(show)), now_(std::move(now)), interval_(interval) {}

void ScanProgressLine::Update(int hostAdapter, int targetId, const Progress& p) {
  const std::lock_guard lock(mutex_);
  const auto now = now_();
  // The interval counts only while a line is shown, so the first update after Clear draws at once.
  if (shown_ && now - drawn_ < interval_) return;
  // Runs with the mutex held: show_ must not call Update or Clear.
  show_(ScanProgressText(hostAdapter, targetId, p));
  shown_ = true;
  drawn_ = now;
}

void ScanProgressLine::Clear() {
  const std::lock_guard lock(mutex_);
  if (!shown_) return;
  show_({});
  shown_ = false;
}

}  // namespace orvane::scan
