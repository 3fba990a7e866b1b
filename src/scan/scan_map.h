// The map of a scan, as figures with no toolkit: where the speed curve, the
// marked ranges, the track starts and the axes' ticks go in a rectangle of
// any size. The SVG picture (scan_plot.h) and both windows' maps draw from
// these same figures, each with its own painter.
//
//   +------------------------------------------+  plot: the speed over LBA
//   | 10x -  -  -  - /\__/\___  -  -  - |  -   |  track starts: dashed
//   |  5x -  -  -  -/  -  -   \_ -  -  -|  -   |  lines with the number
//   +------------------------------------------+
//   [##read####][x][##read##]      [##read###]    band: read (each session),
//   0        50,000       100,000      150,000      skipped, run-out, unreadable
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan.h"

namespace orvane::scan {

// The rectangle the map is drawn in, and where its plot and band lie in it.
struct MapArea {
  double plotLeft = 0, plotRight = 0, plotTop = 0, plotBottom = 0;
  double bandTop = 0, bandBottom = 0;
  // About how many ticks each axis carries.
  int lbaTicks = 8, speedTicks = 6;
};

// The SVG picture's area in its 960 x 540 picture.
MapArea PictureArea();
// An area for a window's map of width x height pixels: margins for the
// ticks' labels, the band below the plot.
MapArea WindowMapArea(double width, double height);

// What a marked range along the band shows, in the order they are drawn
// (a later one over an earlier one).
enum class BandKind { Read, Skipped, RunOut, Unreadable };

struct MapBand {
  double left = 0, width = 0;  // x and width; at least 1.5 wide for a mark
  BandKind kind = BandKind::Read;
};
struct MapPoint {
  double x = 0, y = 0;
};
struct MapTick {
  double at = 0;       // y of a speed tick, x of an LBA tick
  std::string label;   // "10x", "50,000"
};
struct MapTrackStart {
  double x = 0;
  unsigned number = 0;
};

struct MapFigures {
  MapArea area;
  double oneTimesKbps = 153.6;
  std::vector<MapTick> speedTicks;  // from the lowest above 0x up; 0x at the plot's bottom is not among them
  std::vector<MapTick> lbaTicks;
  std::vector<MapBand> bands;
  // On a disc of more than one track, where each starts.
  std::vector<MapTrackStart> trackStarts;
  // The speed curve through the middle of each zone, in pieces: broken
  // where a zone holds no track's sector (a gap between sessions).
  std::vector<std::vector<MapPoint>> curves;
};

// The figures of a scan, whole or so far, in an area. Of a scan that ended
// early (or one so far) the band shows as read only what was looked at.
MapFigures ScanMapFigures(const ScanResult& scan, const MapArea& area);

}  // namespace orvane::scan
