#include "scan/scan_progress.h"

#include <fmt/format.h>

#include <utility>

#include "scan/scan_output.h"

namespace orvane::scan {

std::string ScanProgressText(int hostAdapter, int targetId, const Progress& p) {
  const unsigned percent = p.sectors == 0 ? 100 : static_cast<unsigned>(std::uint64_t{p.lba} * 100 / p.sectors);
  std::string left = "--";
  if (p.lba > 0 && p.lba <= p.sectors) {
    const double seconds = std::chrono::duration<double>(p.elapsed).count();
    left = DurationText(seconds * (p.sectors - p.lba) / p.lba);
  }
  return fmt::format("Scan [{}:{}]  {}%  LBA {}  {:.1f}x  {} unreadable  {} left", hostAdapter, targetId, percent,
                     Grouped(p.lba), p.oneTimesKbps > 0 ? p.currentKbps / p.oneTimesKbps : 0.0,
                     Grouped(p.unreadable), left);
}

ScanProgressLine::ScanProgressLine(Show show, Now now, std::chrono::nanoseconds interval)
    : show_(std::move(show)), now_(std::move(now)), interval_(interval) {}

void ScanProgressLine::Update(int hostAdapter, int targetId, const Progress& p) {
  const std::lock_guard lock(mutex_);
  const auto now = now_();
  if (shown_ && now - drawn_ < interval_) return;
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
