// The picture of a scan, as the read-speed graphs of disc tools draw it:
// the speed over the disc's LBA range, the unreadable, skipped and run-out
// ranges marked along the axis in red, yellow and grey, and the disc's
// identity and the summary in the title. A self-contained SVG: no script,
// no external font, image or style sheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/media_id.h"
#include "scan/scan.h"

namespace orvane::scan {

inline constexpr int kPlotWidth = 960;
inline constexpr int kPlotHeight = 540;
// The plot area inside the picture.
inline constexpr int kPlotLeft = 80, kPlotRight = 940, kPlotTop = 96, kPlotBottom = 440;
// The band along the axis that carries the marked ranges.
inline constexpr int kBandTop = 448, kBandBottom = 462;

// The SVG of a scan. identity: the disc for the title (its kind and who made
// it); drive: the drive's name below it. Both UTF-8, shown as plain text.
std::string ScanPlotSvg(const ScanResult& scan, std::string_view identity, std::string_view drive);

// The disc's identity for the picture's title: its kind and who made it,
// from what INFO read: the media ID step's medium, or on a CD the ATIP lines
// of the report; else the scan's profile ("CD-R, CMC Magnetics Corp.";
// "DVD+R, MCC 004, Mitsubishi Kagaku Media Co., Ltd."). Device text shown
// as plain text.
std::string PlotIdentity(const std::optional<disc::Medium>& medium, const std::vector<std::string>& report,
                         unsigned profile);

// Text made safe for an SVG text node or attribute: &, <, >, " and '
// escaped, control characters shown as \xNN.
std::string SvgText(std::string_view utf8);

}  // namespace orvane::scan
