// The picture of a scan, as the read-speed graphs of disc tools draw it:
// the speed over the disc's LBA range, the unreadable, skipped and run-out
// ranges marked along the axis in red, yellow and grey, and the disc's
// identity and the summary in the title. A self-contained SVG: no script,
// no external font, image or style sheet.
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"

namespace orvane::report {

inline constexpr int kPlotWidth = 960;
inline constexpr int kPlotHeight = 540;
// The plot area inside the picture.
inline constexpr int kPlotLeft = 80, kPlotRight = 940, kPlotTop = 96, kPlotBottom = 440;
// The band along the axis that carries the marked ranges.
inline constexpr int kBandTop = 448, kBandBottom = 462;

// The disc's identity for the title: its kind and who made it, from what
// the report read ("CD-R, CMC Magnetics Corp."; "DVD+R, MCC 004, Mitsubishi
// Kagaku Media Co., Ltd."); device text shown as plain text.
std::string PlotIdentity(const DriveReport& drive);

// The SVG of drive.scan (which must be set).
std::string ScanPlotSvg(const DriveReport& drive);

// Text made safe for an SVG text node or attribute: &, <, >, " and '
// escaped, control characters shown as \xNN.
std::string SvgText(std::string_view utf8);

}  // namespace orvane::report
