#include "scan/scan_plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "scan/scan_output.h"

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

std::string Number(double v) { return fmt::format("{:.1f}", v); }

}  // namespace

std::string SvgText(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (byte < 0x20 || byte == 0x7F)
          out += fmt::format("\\x{:02x}", byte);
        else
          out += c;
    }
  }
  return out;
}

namespace {

// Where things go in the picture: LBA to x, speed (in x) to y.
struct Axes {
  double span = 1;  // sectors along the axis
  double top = 1;   // speed at the top
  double yStep = 1;
  double X(double lba) const { return kPlotLeft + (kPlotRight - kPlotLeft) * lba / span; }
  double Y(double speed) const { return kPlotBottom - (kPlotBottom - kPlotTop) * speed / top; }
};

Axes AxesOf(const ScanResult& r, double oneX) {
  Axes a;
  a.span = std::max<double>(static_cast<double>(r.span > 0 ? r.span : r.sectors), 1);
  for (const auto& z : r.zones) a.top = std::max(a.top, z.Kbps() / oneX);
  a.yStep = TickStep(a.top, 6);
  a.top = std::ceil(a.top / a.yStep) * a.yStep;
  return a;
}

// The title: the disc, then the drive, then the summary.
std::string Title(const ScanResult& r, std::string_view identity, std::string_view drive) {
  std::string summary = ScanSummary(r) + fmt::format(", {} unreadable, {} skipped, {} run-out",
                                                     Grouped(r.UnreadableCount()), Grouped(r.SkippedCount()),
                                                     Grouped(r.runOut));
  if (r.stoppedAt) summary += ", stopped at " + Grouped(*r.stoppedAt);
  return fmt::format(R"svg(<text x="{}" y="30" font-size="20" font-weight="bold" fill="#202020">{}</text>
<text x="{}" y="54" font-size="13" fill="#404040">{}</text>
<text x="{}" y="74" font-size="13" fill="#404040">{}</text>
)svg",
                     kPlotLeft, SvgText(identity), kPlotLeft, SvgText(drive), kPlotLeft, SvgText(summary));
}

std::string Grid(const Axes& a, double oneX) {
  std::string svg = fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="#f7f9fc" stroke="#808080"/>
)svg",
                                kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop);
  for (double v = a.yStep; v < a.top + a.yStep / 2; v += a.yStep) {
    svg += fmt::format(R"svg(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#d8dde6"/>
<text x="{}" y="{}" font-size="12" text-anchor="end" fill="#404040">{}x</text>
)svg",
                       kPlotLeft, Number(a.Y(v)), kPlotRight, Number(a.Y(v)), kPlotLeft - 6, Number(a.Y(v) + 4),
                       fmt::format("{:g}", v));
  }
  svg += fmt::format(R"svg(<text x="{}" y="{}" font-size="12" text-anchor="end" fill="#404040">0x</text>
)svg",
                     kPlotLeft - 6, kPlotBottom + 4);
  const double xStep = TickStep(a.span, 8);
  for (double v = 0; v <= a.span; v += xStep) {
    svg += fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" stroke="#d8dde6"/>
<text x="{0}" y="{3}" font-size="12" text-anchor="middle" fill="#404040">{4}</text>
)svg",
                       Number(a.X(v)), kPlotTop, kPlotBottom, kBandBottom + 16, Grouped(static_cast<std::uint64_t>(v)));
  }
  svg += fmt::format(R"svg(<text x="{}" y="{}" font-size="12" text-anchor="middle" fill="#404040">LBA</text>
<text x="16" y="{}" font-size="12" text-anchor="middle" fill="#404040" transform="rotate(-90 16 {})">read speed (1x = {} kB/s)</text>
)svg",
                     (kPlotLeft + kPlotRight) / 2, kBandBottom + 34, (kPlotTop + kPlotBottom) / 2,
                     (kPlotTop + kPlotBottom) / 2, fmt::format("{:g}", oneX));
  return svg;
}

// The marked ranges along the axis, each at least a pixel and a half wide;
// under them the sessions' sectors in the colour of read ones, the gaps
// between sessions left empty.
std::string Bands(const ScanResult& r, const Axes& a) {
  std::string svg;
  const auto band = [&](std::uint64_t first, std::uint64_t last, const char* colour, double minWidth) {
    const double left = a.X(static_cast<double>(first));
    const double width = std::max(minWidth, a.X(static_cast<double>(last) + 1) - left);
    svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="{}"/>
)svg",
                       Number(left), kBandTop, Number(width), kBandBottom - kBandTop, colour);
  };
  if (r.oneDataTrack || r.sessions.empty()) {
    svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="#e8f3e8"/>
)svg",
                       kPlotLeft, kBandTop, kPlotRight - kPlotLeft, kBandBottom - kBandTop);
  } else {
    for (const auto& s : r.sessions) band(s.first, s.last, "#e8f3e8", 0);
  }
  for (const auto& s : r.skipped) band(s.first, s.last, "#f2c200", 1.5);
  for (const auto& o : r.runOutRanges) band(o.first, o.last, "#909090", 1.5);
  if (r.runOutRanges.empty() && r.runOut > 0 && r.runOut <= r.sectors)
    band(r.sectors - r.runOut, r.sectors - 1, "#909090", 1.5);  // a result that names no ranges: the disc's end
  for (const auto& u : r.unreadable) band(u.first, u.last, "#d40000", 1.5);
  return svg;
}

// A thin line and the track's number where each track starts, on a disc of
// more than one track.
std::string TrackStarts(const ScanResult& r, const Axes& a) {
  std::string svg;
  if (r.tracks.size() < 2) return svg;
  for (const TrackScan& t : r.tracks) {
    const std::string x = Number(a.X(static_cast<double>(t.first)));
    svg += fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" stroke="#7a869a" stroke-dasharray="3,3"/>
<text x="{0}" y="{3}" font-size="10" fill="#505a6a"> {4}</text>
)svg",
                       x, kPlotTop, kBandBottom, kPlotTop + 12, t.number);
  }
  return svg;
}

// The speed curve through the middle of each zone; broken where a zone
// holds no track's sector.
std::string Curve(const ScanResult& r, const Axes& a, double oneX) {
  std::string svg, points;
  const auto flush = [&] {
    if (points.empty()) return;
    svg += fmt::format(R"svg(<polyline points="{}" fill="none" stroke="#1f5fbf" stroke-width="2.5" stroke-linejoin="round"/>
)svg",
                       points);
    points.clear();
  };
  for (const auto& z : r.zones) {
    if (!z.recorded) {
      flush();
      continue;
    }
    const double middle = (static_cast<double>(z.first) + static_cast<double>(z.last) + 1) / 2;
    points += fmt::format("{},{} ", Number(a.X(middle)), Number(a.Y(z.Kbps() / oneX)));
  }
  flush();
  return svg;
}

std::string Legend() {
  const int ly = kPlotHeight - 22;
  return fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{2}" y2="{1}" stroke="#1f5fbf" stroke-width="2.5"/>
<text x="{3}" y="{4}" font-size="12" fill="#404040">read speed</text>
<rect x="{5}" y="{6}" width="12" height="12" fill="#d40000"/><text x="{7}" y="{4}" font-size="12" fill="#404040">unreadable</text>
<rect x="{8}" y="{6}" width="12" height="12" fill="#f2c200"/><text x="{9}" y="{4}" font-size="12" fill="#404040">skipped</text>
<rect x="{10}" y="{6}" width="12" height="12" fill="#909090"/><text x="{11}" y="{4}" font-size="12" fill="#404040">run-out</text>
<rect x="{12}" y="{6}" width="12" height="12" fill="#e8f3e8"/><text x="{13}" y="{4}" font-size="12" fill="#404040">read</text>
</svg>
)svg",
                     kPlotLeft, ly - 4, kPlotLeft + 24, kPlotLeft + 30, ly, kPlotLeft + 130, ly - 10, kPlotLeft + 148,
                     kPlotLeft + 250, kPlotLeft + 268, kPlotLeft + 350, kPlotLeft + 368, kPlotLeft + 450,
                     kPlotLeft + 468);
}

}  // namespace

std::string ScanPlotSvg(const ScanResult& r, std::string_view identity, std::string_view drive) {
  const double oneX = r.oneTimesKbps > 0 ? r.oneTimesKbps : 153.6;
  const Axes axes = AxesOf(r, oneX);
  std::string svg = fmt::format(
      R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" font-family="DejaVu Sans, Verdana, Arial, sans-serif">
<rect x="0" y="0" width="{0}" height="{1}" fill="#ffffff"/>
)svg",
      kPlotWidth, kPlotHeight);
  svg += Title(r, identity, drive);
  svg += Grid(axes, oneX);
  svg += Bands(r, axes);
  svg += TrackStarts(r, axes);
  svg += Curve(r, axes, oneX);
  return svg + Legend();
}

}  // namespace orvane::scan
