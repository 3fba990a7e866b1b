// The map of a scan window: a child window of its own class that paints
// the figures of scan::ScanMapFigures with GDI, and nothing it works out
// itself. From the top: the read speed over the disc (the curve, broken
// where sessions leave a gap), the speed and LBA grid with its labels, the
// track starts as dashed lines with their numbers; below the plot the band:
// the sessions' sectors light green, the gaps between sessions left empty,
// skipped sectors grey, run-out blocks a lighter grey, unreadable sectors red.
//
// The figures are made for the map's size in the form's pixels at 96 pixels
// per inch and drawn scaled to the screen's density, as the main window's
// layout is. Each picture is made in a memory DC and copied in one go; a
// new scan asks for one repaint, and the scan window hands it a new scan at
// most ten times a second.
//
// Its window text is "Map" (what a screen reader names it). It answers
// WM_PRINTCLIENT by drawing the same picture into the DC given, which is
// how the tests read its pixels (child_window.h).
#pragma once

#include <cstdint>
#include <optional>

#include "app/form.h"
#include "scan/scan.h"
#include "scan/scan_map.h"
#include "window_win32/child_window.h"

namespace orvane::window_win32 {

class ScanMap final : public ChildWindow {
 public:
  // Creates the map as a child of parent (an HWND) at the given place and
  // size in pixels; dpi is the screen's density, font (an HFONT, not owned)
  // the labels' font.
  ScanMap(void* parent, int id, int left, int top, int width, int height, int dpi, void* font);

  // The scan to draw, so far or whole; nullopt draws the empty plot.
  void SetScan(std::optional<scan::ScanResult> scan);

  // The figures drawn at the map's present size, in the form's pixels
  // (multiplied by Scale() on the screen); nullopt without a scan.
  std::optional<scan::MapFigures> Figures() const;
  // The screen's pixels per form pixel.
  double Scale() const;

  static app::Rgb BandColor(scan::BandKind kind);

  std::intptr_t HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

 private:
  void Draw(void* dc, int width, int height) const override;

  int dpi_;
  void* font_;
  std::optional<scan::ScanResult> scan_;
};

}  // namespace orvane::window_win32
