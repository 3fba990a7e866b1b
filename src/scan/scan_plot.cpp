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

std::string ScanPlotSvg(const ScanResult& r, std::string_view identity, std::string_view drive) {
  const double oneX = r.oneTimesKbps > 0 ? r.oneTimesKbps : 153.6;
  const double sectors = std::max<double>(r.sectors, 1);
  const auto x = [&](double lba) { return kPlotLeft + (kPlotRight - kPlotLeft) * lba / sectors; };

  double top = 1;
  for (const auto& z : r.zones) top = std::max(top, z.Kbps() / oneX);
  const double yStep = TickStep(top, 6);
  top = std::ceil(top / yStep) * yStep;
  const auto y = [&](double speed) { return kPlotBottom - (kPlotBottom - kPlotTop) * speed / top; };

  std::string svg = fmt::format(
      R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" font-family="DejaVu Sans, Verdana, Arial, sans-serif">
<rect x="0" y="0" width="{0}" height="{1}" fill="#ffffff"/>
)svg",
      kPlotWidth, kPlotHeight);

  // The title: the disc, then the drive, then the summary.
  std::string summary = ScanSummary(r) + fmt::format(", {} unreadable, {} skipped, {} run-out",
                                                     Grouped(r.UnreadableCount()), Grouped(r.SkippedCount()),
                                                     Grouped(r.runOut));
  if (r.stoppedAt) summary += ", stopped at " + Grouped(*r.stoppedAt);
  svg += fmt::format(R"svg(<text x="{}" y="30" font-size="20" font-weight="bold" fill="#202020">{}</text>
<text x="{}" y="54" font-size="13" fill="#404040">{}</text>
<text x="{}" y="74" font-size="13" fill="#404040">{}</text>
)svg",
                     kPlotLeft, SvgText(identity), kPlotLeft, SvgText(drive), kPlotLeft,
                     SvgText(summary));

  // Grid and axes.
  svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="#f7f9fc" stroke="#808080"/>
)svg",
                     kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop);
  for (double v = yStep; v < top + yStep / 2; v += yStep) {
    svg += fmt::format(R"svg(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#d8dde6"/>
<text x="{}" y="{}" font-size="12" text-anchor="end" fill="#404040">{}x</text>
)svg",
                       kPlotLeft, Number(y(v)), kPlotRight, Number(y(v)), kPlotLeft - 6, Number(y(v) + 4),
                       fmt::format("{:g}", v));
  }
  svg += fmt::format(R"svg(<text x="{}" y="{}" font-size="12" text-anchor="end" fill="#404040">0x</text>
)svg",
                     kPlotLeft - 6, kPlotBottom + 4);
  const double xStep = TickStep(sectors, 8);
  for (double v = 0; v <= sectors; v += xStep) {
    svg += fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" stroke="#d8dde6"/>
<text x="{0}" y="{3}" font-size="12" text-anchor="middle" fill="#404040">{4}</text>
)svg",
                       Number(x(v)), kPlotTop, kPlotBottom, kBandBottom + 16, Grouped(static_cast<std::uint64_t>(v)));
  }
  svg += fmt::format(R"svg(<text x="{}" y="{}" font-size="12" text-anchor="middle" fill="#404040">LBA</text>
<text x="16" y="{}" font-size="12" text-anchor="middle" fill="#404040" transform="rotate(-90 16 {})">read speed (1x = {} kB/s)</text>
)svg",
                     (kPlotLeft + kPlotRight) / 2, kBandBottom + 34, (kPlotTop + kPlotBottom) / 2,
                     (kPlotTop + kPlotBottom) / 2, fmt::format("{:g}", oneX));

  // The marked ranges along the axis, each at least a pixel and a half wide.
  svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="#e8f3e8"/>
)svg",
                     kPlotLeft, kBandTop, kPlotRight - kPlotLeft, kBandBottom - kBandTop);
  const auto band = [&](std::uint32_t first, std::uint32_t last, const char* colour) {
    const double left = x(first);
    const double width = std::max(1.5, x(static_cast<double>(last) + 1) - left);
    svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="{}"/>
)svg",
                       Number(left), kBandTop, Number(width), kBandBottom - kBandTop, colour);
  };
  for (const auto& s : r.skipped) band(s.first, s.last, "#f2c200");
  if (r.runOut > 0) band(r.sectors - r.runOut, r.sectors - 1, "#909090");
  for (const auto& u : r.unreadable) band(u.first, u.last, "#d40000");

  // The speed curve through the middle of each zone.
  if (!r.zones.empty()) {
    std::string points;
    for (const auto& z : r.zones) {
      const double middle = (static_cast<double>(z.first) + static_cast<double>(z.last) + 1) / 2;
      points += fmt::format("{},{} ", Number(x(middle)), Number(y(z.Kbps() / oneX)));
    }
    svg += fmt::format(R"svg(<polyline points="{}" fill="none" stroke="#1f5fbf" stroke-width="2.5" stroke-linejoin="round"/>
)svg",
                       points);
  }

  // The legend.
  const int ly = kPlotHeight - 22;
  svg += fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{2}" y2="{1}" stroke="#1f5fbf" stroke-width="2.5"/>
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
  return svg;
}

}  // namespace orvane::scan
