#include "scan/scan_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "scan/scan_output.h"
#include "scan/scan_plot.h"

namespace orvane::scan {

namespace {

// A round step for about `wanted` ticks over [0, top]: 1, 2 or 5 times a
// power of ten.
double TickStep(double top, int wanted) {
  const double raw = top / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

// Where things go: LBA to x, speed (in x) to y.
struct Axes {
  MapArea area;
  double span = 1;  // sectors along the axis
  double top = 1;   // speed at the top
  double yStep = 1;
  double X(double lba) const { return area.plotLeft + (area.plotRight - area.plotLeft) * lba / span; }
  double Y(double speed) const { return area.plotBottom - (area.plotBottom - area.plotTop) * speed / top; }
};

Axes AxesOf(const ScanResult& r, const MapArea& area, double oneX) {
  Axes a;
  a.area = area;
  a.span = std::max<double>(static_cast<double>(r.span > 0 ? r.span : r.sectors), 1);
  for (const auto& z : r.zones) a.top = std::max(a.top, z.Kbps() / oneX);
  a.yStep = TickStep(a.top, std::max(area.speedTicks, 1));
  a.top = std::ceil(a.top / a.yStep) * a.yStep;
  return a;
}

void Ticks(const Axes& a, MapFigures& f) {
  for (double v = a.yStep; v < a.top + a.yStep / 2; v += a.yStep)
    f.speedTicks.push_back({a.Y(v), fmt::format("{:g}x", v)});
  const double xStep = TickStep(a.span, std::max(a.area.lbaTicks, 1));
  for (double v = 0; v <= a.span; v += xStep) f.lbaTicks.push_back({a.X(v), Grouped(static_cast<std::uint64_t>(v))});
}

// The marked ranges, each at least a pixel and a half wide; under them the
// sessions' sectors as read, as far as the scan got, the gaps between
// sessions left empty.
void Bands(const ScanResult& r, const Axes& a, MapFigures& f) {
  const auto band = [&](std::uint64_t first, std::uint64_t last, BandKind kind, double minWidth) {
    const double left = a.X(static_cast<double>(first));
    f.bands.push_back({left, std::max(minWidth, a.X(static_cast<double>(last) + 1) - left), kind});
  };
  // What was looked at: up to where a scan that ended early got.
  const std::uint64_t reach = r.stoppedAt.value_or(static_cast<std::uint64_t>(a.span));
  if (r.oneDataTrack || r.sessions.empty()) {
    if (reach > 0) band(0, std::min<std::uint64_t>(reach, static_cast<std::uint64_t>(a.span)) - 1, BandKind::Read, 0);
  } else {
    for (const auto& s : r.sessions)
      if (s.first < reach) band(s.first, std::min(s.last, reach - 1), BandKind::Read, 0);
  }
  for (const auto& s : r.skipped) band(s.first, s.last, BandKind::Skipped, 1.5);
  for (const auto& o : r.runOutRanges) band(o.first, o.last, BandKind::RunOut, 1.5);
  if (r.runOutRanges.empty() && r.runOut > 0 && r.runOut <= r.sectors)
    band(r.sectors - r.runOut, r.sectors - 1, BandKind::RunOut, 1.5);  // a result that names no ranges: the disc's end
  for (const auto& u : r.unreadable) band(u.first, u.last, BandKind::Unreadable, 1.5);
}

void Curves(const ScanResult& r, const Axes& a, double oneX, MapFigures& f) {
  std::vector<MapPoint> piece;
  const auto flush = [&] {
    if (!piece.empty()) f.curves.push_back(std::move(piece));
    piece.clear();
  };
  for (const auto& z : r.zones) {
    if (!z.recorded) {
      flush();
      continue;
    }
    const double middle = (static_cast<double>(z.first) + static_cast<double>(z.last) + 1) / 2;
    piece.push_back({a.X(middle), a.Y(z.Kbps() / oneX)});
  }
  flush();
}

}  // namespace

MapArea PictureArea() {
  return {kPlotLeft, kPlotRight, kPlotTop, kPlotBottom, kBandTop, kBandBottom, 8, 6};
}

MapArea WindowMapArea(double width, double height) {
  // Room on the left for the speed labels ("48x", and the 25000x of a
  // simulated drive), below the band for the LBA labels.
  constexpr double kLeft = 52, kRight = 12, kTop = 10, kBandGap = 6, kBand = 12, kLabels = 20;
  MapArea a;
  a.plotLeft = kLeft;
  a.plotRight = std::max(kLeft + 1, width - kRight);
  a.plotTop = kTop;
  a.bandBottom = std::max(kTop + 1 + kBandGap + kBand, height - kLabels);
  a.bandTop = a.bandBottom - kBand;
  a.plotBottom = a.bandTop - kBandGap;
  a.lbaTicks = std::clamp(static_cast<int>((a.plotRight - a.plotLeft) / 110), 2, 8);
  a.speedTicks = std::clamp(static_cast<int>((a.plotBottom - a.plotTop) / 40), 2, 6);
  return a;
}

MapFigures ScanMapFigures(const ScanResult& scan, const MapArea& area) {
  MapFigures f;
  f.area = area;
  f.oneTimesKbps = scan.oneTimesKbps > 0 ? scan.oneTimesKbps : 153.6;
  const Axes axes = AxesOf(scan, area, f.oneTimesKbps);
  Ticks(axes, f);
  Bands(scan, axes, f);
  if (scan.tracks.size() >= 2)
    for (const TrackScan& t : scan.tracks) f.trackStarts.push_back({axes.X(static_cast<double>(t.first)), t.number});
  Curves(scan, axes, f.oneTimesKbps, f);
  return f;
}

}  // namespace orvane::scan
