/*
 * Builds a scan's picture as one SVG string, appended front to back. ScanPlotSvg works out the
 * positions once with ScanMapFigures and hands the same figures to the helpers, so grid, bands,
 * track starts and curves share one scale; the title reads the scan result itself. SVG paints
 * later elements over earlier ones, so the order of the calls is also the stacking order. Legend
 * writes the closing tag of the root element that ScanPlotSvg opens and therefore has to come
 * last. PlotIdentity stands apart: it makes the disc text that a caller can pass in for the title.
 */
#include "scan/scan_plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "common/latin1.h"
#include "scan/scan_map.h"
#include "scan/scan_output.h"

namespace orvane::scan {

namespace {

// Coordinates with one decimal, so 123.456 becomes "123.5". Without fmt's L option the separator
// is a point in every locale, as SVG needs.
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
        // The test uses the unsigned byte: where char is signed, the bytes of a multi-byte UTF-8
        // character are negative and would count as below 0x20. They pass through unchanged, while
        // an escape character becomes the four characters \x1b, since XML 1.0 does not allow it
        // even as a character reference.
        if (byte < 0x20 || byte == 0x7F)
          out += fmt::format("\\x{:02x}", byte);
        else
          out += c;
    }
  }
  return out;
}

namespace {

// The title: the disc, then the drive, then the summary.
std::string Title(const ScanResult& r, std::string_view identity, std::string_view drive) {
  std::string summary = ScanSummary(r) + fmt::format(", {} unreadable, {} skipped, {} run-out",
                                                     Grouped(r.UnreadableCount()), Grouped(r.SkippedCount()),
                                                     Grouped(r.runOut));
  // Tests whether there is a stop, not its value, so a stop at sector 0 is shown too.
  if (r.stoppedAt) summary += ", stopped at " + Grouped(*r.stoppedAt);
  // Escaping happens here, once, on the finished texts; a caller that had already escaped its text
  // would see "&amp;amp;" in the source and "&amp;" in the picture.
  return fmt::format(R"svg(<text x="{}" y="30" font-size="20" font-weight="bold" fill="#202020">{}</text>
<text x="{}" y="54" font-size="13" fill="#404040">{}</text>
<text x="{}" y="74" font-size="13" fill="#404040">{}</text>
)svg",
                     kPlotLeft, SvgText(identity), kPlotLeft, SvgText(drive), kPlotLeft, SvgText(summary));
}

std::string Grid(const MapFigures& f) {
  std::string svg = fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="#f7f9fc" stroke="#808080"/>
)svg",
                                kPlotLeft, kPlotTop, kPlotRight - kPlotLeft, kPlotBottom - kPlotTop);
  for (const MapTick& t : f.speedTicks) {
    // The label ends 6 units left of the plot. Its baseline lies 4 units below the grid line,
    // which puts the 12-unit digits about level with it.
    svg += fmt::format(R"svg(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#d8dde6"/>
<text x="{}" y="{}" font-size="12" text-anchor="end" fill="#404040">{}</text>
)svg",
                       kPlotLeft, Number(t.at), kPlotRight, Number(t.at), kPlotLeft - 6, Number(t.at + 4), t.label);
  }
  svg += fmt::format(R"svg(<text x="{}" y="{}" font-size="12" text-anchor="end" fill="#404040">0x</text>
)svg",
                     kPlotLeft - 6, kPlotBottom + 4);
  for (const MapTick& t : f.lbaTicks) {
    // Grid lines stop at the plot's bottom, 440, and leave the band below unmarked; the label goes
    // under the band at 462 + 16 = 478.
    svg += fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" stroke="#d8dde6"/>
<text x="{0}" y="{3}" font-size="12" text-anchor="middle" fill="#404040">{4}</text>
)svg",
                       Number(t.at), kPlotTop, kPlotBottom, kBandBottom + 16, t.label);
  }
  // Both captions are centred on the plot: "LBA" at x (80 + 940) / 2 = 510, the speed caption at y
  // (96 + 440) / 2 = 268. The latter turns about its own anchor point (16, 268), so it stays in
  // place and reads upwards. {:g} drops needless zeros: 150.0 prints as "150".
  svg += fmt::format(R"svg(<text x="{}" y="{}" font-size="12" text-anchor="middle" fill="#404040">LBA</text>
<text x="16" y="{}" font-size="12" text-anchor="middle" fill="#404040" transform="rotate(-90 16 {})">read speed (1x = {} kB/s)</text>
)svg",
                     (kPlotLeft + kPlotRight) / 2, kBandBottom + 34, (kPlotTop + kPlotBottom) / 2,
                     (kPlotTop + kPlotBottom) / 2, fmt::format("{:g}", f.oneTimesKbps));
  return svg;
}

// Legend repeats these colours as literals, so a change here has to be made there as well.
// Unreadable leaves the switch for the final return, which also gives a value outside the
// enumeration a colour.
const char* BandColour(BandKind kind) {
  switch (kind) {
    case BandKind::Read: return "#e8f3e8";
    case BandKind::Skipped: return "#f2c200";
    case BandKind::RunOut: return "#909090";
    case BandKind::Unreadable: break;
  }
  return "#d40000";
}

std::string Bands(const MapFigures& f) {
  std::string svg;
  // Where bands overlap, the later one in f.bands covers the earlier. Each is 462 - 448 = 14 units
  // high.
  for (const MapBand& b : f.bands)
    svg += fmt::format(R"svg(<rect x="{}" y="{}" width="{}" height="{}" fill="{}"/>
)svg",
                       Number(b.left), kBandTop, Number(b.width), kBandBottom - kBandTop, BandColour(b.kind));
  return svg;
}

// A thin line and the track's number where each track starts.
std::string TrackStarts(const MapFigures& f) {
  std::string svg;
  for (const MapTrackStart& t : f.trackStarts) {
    // Unlike the grid lines this one runs on through the band to 462, so a marked range can be
    // matched to its track. The number sits inside the plot, near the top at y 108.
    svg += fmt::format(R"svg(<line x1="{0}" y1="{1}" x2="{0}" y2="{2}" stroke="#7a869a" stroke-dasharray="3,3"/>
<text x="{0}" y="{3}" font-size="10" fill="#505a6a"> {4}</text>
)svg",
                       Number(t.x), kPlotTop, kBandBottom, kPlotTop + 12, t.number);
  }
  return svg;
}

std::string Curves(const MapFigures& f) {
  std::string svg;
  // Each piece gets a polyline of its own, so no stroke joins the end of one piece to the start of
  // the next. fill="none" is needed because SVG otherwise fills the area under a polyline in
  // black.
  for (const auto& piece : f.curves) {
    std::string points;
    for (const MapPoint& p : piece) points += fmt::format("{},{} ", Number(p.x), Number(p.y));
    svg += fmt::format(R"svg(<polyline points="{}" fill="none" stroke="#1f5fbf" stroke-width="2.5" stroke-linejoin="round"/>
)svg",
                       points);
  }
  return svg;
}

std::string Legend() {
  // The common text baseline, 540 - 22 = 518. The colour squares start 10 units above it and the
  // line sample lies 4 above it. The entries stand at fixed offsets from kPlotLeft, so a longer
  // label means moving those after it.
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
  const MapFigures figures = ScanMapFigures(r, PictureArea());
  // The viewBox has the same size as the picture, so one unit is one pixel at natural size and the
  // kPlot and kBand constants serve directly as coordinates.
  std::string svg = fmt::format(
      R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}" viewBox="0 0 {0} {1}" font-family="DejaVu Sans, Verdana, Arial, sans-serif">
<rect x="0" y="0" width="{0}" height="{1}" fill="#ffffff"/>
)svg",
      kPlotWidth, kPlotHeight);
  svg += Title(r, identity, drive);
  svg += Grid(figures);
  svg += Bands(figures);
  svg += TrackStarts(figures);
  svg += Curves(figures);
  return svg + Legend();
}

std::string PlotIdentity(const std::optional<disc::Medium>& medium, const std::vector<std::string>& report,
                         unsigned profile) {
  std::vector<std::string> parts;
  // The sources are ranked: a medium is used alone, the report lines are searched only without
  // one, and the profile counts only when those lines gave nothing.
  if (medium) {
    const disc::Medium& m = *medium;
    parts.push_back(m.profileName);
    if (m.mediaId) {
      std::string id = PrintableText(m.mediaId->manufacturerId);
      // An absent type and an empty one are both left out, so the maker's ID gets no trailing
      // blank.
      if (m.mediaId->mediaTypeId && !m.mediaId->mediaTypeId->empty()) id += " " + PrintableText(*m.mediaId->mediaTypeId);
      parts.push_back(id);
    }
    if (!m.manufacturer.empty()) parts.push_back(m.manufacturer);
  } else {
    // A CD: its kind and maker as the ATIP lines of the report name them.
    // Shown, never decided on.
    for (const std::string& line : report) {
      // A label counts only at the very start of a line, and what follows it is the value: "Media
      // Type - CD-R" gives "CD-R". The parts keep the order of the report's lines.
      for (const std::string_view label : {"Media Type - ", "Media Manufacturer - "})
        if (line.starts_with(label)) parts.push_back(PrintableText(line.substr(label.size())));
    }
    if (parts.empty() && profile != 0) parts.push_back(disc::ProfileName(profile));
  }
  std::string out;
  for (const auto& p : parts) {
    // Skipping empty parts avoids a doubled or leading comma.
    if (p.empty()) continue;
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out.empty() ? "Unknown disc" : out;
}

}  // namespace orvane::scan
