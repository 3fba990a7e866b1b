/*
 * Paints a scan's figures as layers, back to front: grounds, grid and labels, bands, track lines,
 * curve, frame. SetScan stores the scan and invalidates the window; on the next painting message
 * Draw works out the plot area in form pixels, gets the figures for it from scan::ScanMapFigures
 * and converts them to screen pixels through Painter::P. Figures repeats that calculation from the
 * client size, so it reports what Draw paints.
 */
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/scan_command.h"
#include "window_win32/scan_map_window.h"
#include "window_win32/wide_text.h"

namespace orvane::window_win32 {
namespace {

constexpr char kMapClass[] = "OrvaneScanMap";

constexpr COLORREF Colour(app::Rgb c) { return RGB(c.r, c.g, c.b); }

constexpr const app::ScanMapColours& kColours = app::kScanMapColours;

// GDI objects made for one picture and deleted with it.
class Pen {
 public:
  // Takes ownership of the pen. A pen still selected into a DC cannot be deleted, so users put the
  // old pen back before this object goes out of scope.
  explicit Pen(HPEN pen) : pen_(pen) {}
  ~Pen() { DeleteObject(pen_); }
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  HPEN get() const { return pen_; }

 private:
  HPEN pen_;
};

// Draws the figures, given in form pixels, on a DC of screen pixels.
class Painter {
 public:
  // The font must already be selected into dc: its metrics are read once here, and TextHeight
  // relies on them afterwards.
  Painter(HDC dc, double scale) : dc_(dc), scale_(scale) {
    SetBkMode(dc_, TRANSPARENT);
    GetTextMetricsW(dc_, &metrics_);
  }

  // Rounds to the nearest screen pixel, halves away from zero: 3 form pixels at a scale of 1.5 are
  // 4.5, drawn as 5.
  int P(double formPixels) const { return static_cast<int>(std::lround(formPixels * scale_)); }

  void Fill(int left, int top, int right, int bottom, COLORREF colour) const {
    const RECT r{left, top, right, bottom};
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }

  // LineTo leaves out the end point, so a line from left to right stops at right - 1, just as Fill
  // excludes its right edge.
  void Line(HPEN pen, int x1, int y1, int x2, int y2) const {
    const HGDIOBJ old = SelectObject(dc_, pen);
    MoveToEx(dc_, x1, y1, nullptr);
    LineTo(dc_, x2, y2);
    SelectObject(dc_, old);
  }

  // Text as it stands (never a format): left at x, or ending at x, or
  // centred on x; its top at y.
  enum class Align { Left, Right, Centre };
  int Width(const std::wstring& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  void Text(const std::wstring& text, int x, int y, Align align, COLORREF colour) const {
    const int width = Width(text);
    if (align == Align::Right) x -= width;
    if (align == Align::Centre) x -= width / 2;
    SetTextColor(dc_, colour);
    TextOutW(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
  }
  int TextHeight() const { return metrics_.tmHeight; }

  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  double scale_;
  TEXTMETRICW metrics_{};
};


}  // namespace

// A density of zero or less becomes 96, so Scale() is always positive and the divisions by it in
// Figures and Draw are defined.
ScanMap::ScanMap(void* parent, int id, int left, int top, int width, int height, int dpi, void* font)
    : dpi_(dpi > 0 ? dpi : 96), font_(font) {
  Create(kMapClass, "Map", parent, id, left, top, width, height);
}

void ScanMap::SetScan(std::optional<scan::ScanResult> scan) {
  scan_ = std::move(scan);
  Repaint();
}

double ScanMap::Scale() const { return dpi_ / 96.0; }

std::optional<scan::MapFigures> ScanMap::Figures() const {
  if (!scan_) return std::nullopt;
  RECT client{};
  GetClientRect(static_cast<HWND>(Handle()), &client);
  // A client rectangle starts at 0, 0, so right and bottom are its size; 600 screen pixels at a
  // density of 144 become 400 form pixels.
  return scan::ScanMapFigures(*scan_, scan::WindowMapArea(client.right / Scale(), client.bottom / Scale()));
}

app::Rgb ScanMap::BandColor(scan::BandKind kind) { return app::ScanBandColour(kind); }

std::intptr_t ScanMap::HandleMessage(unsigned message, std::uintptr_t, std::intptr_t) {
  // The window class has no redraw styles, so without this a resize would repaint at most the
  // newly uncovered strip and leave the rest at the old scale.
  if (message != WM_SIZE) return -1;
  // The figures follow the size: the whole picture is made anew.
  Repaint();
  return 0;
}

void ScanMap::Draw(void* dcHandle, int width, int height) const {
  const HDC dc = static_cast<HDC>(dcHandle);
  const HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(font_));
  const Painter p(dc, Scale());
  p.Fill(0, 0, width, height, Colour(kColours.paper));

  const scan::MapArea area = scan::WindowMapArea(width / Scale(), height / Scale());
  const int left = p.P(area.plotLeft), right = p.P(area.plotRight);
  const int top = p.P(area.plotTop), bottom = p.P(area.plotBottom);
  const int bandTop = p.P(area.bandTop), bandBottom = p.P(area.bandBottom);
  p.Fill(left, top, right, bottom, Colour(kColours.plotGround));

  if (scan_) {
    const scan::MapFigures f = scan::ScanMapFigures(*scan_, area);
    const Pen grid(CreatePen(PS_SOLID, 1, Colour(kColours.grid)));
    const int gap = p.P(4);
    // The speeds right-aligned left of the plot, each on its grid line.
    for (const scan::MapTick& t : f.speedTicks) {
      const int y = p.P(t.at);
      p.Line(grid.get(), left, y, right, y);
      p.Text(WideFromUtf8(t.label), left - gap, y - p.TextHeight() / 2, Painter::Align::Right, Colour(kColours.label));
    }
    p.Text(L"0x", left - gap, bottom - p.TextHeight() / 2, Painter::Align::Right, Colour(kColours.label));
    // The LBAs centred below the band, kept inside the map.
    for (const scan::MapTick& t : f.lbaTicks) {
      const int x = p.P(t.at);
      p.Line(grid.get(), x, top, x, bottom);
      const std::wstring label = WideFromUtf8(t.label);
      const int labelWidth = p.Width(label);
      // On a map 400 wide, a 40 wide label centred on 390 would start at 370 and is moved back to
      // 360. The inner max keeps the upper bound from falling below 0 when the label is wider than
      // the map, which std::clamp does not allow; such a label starts at 0.
      const int at = std::clamp(x - labelWidth / 2, 0, std::max(0, width - labelWidth));
      p.Text(label, at, bandBottom + p.P(2), Painter::Align::Left, Colour(kColours.label));
    }

    for (const scan::MapBand& b : f.bands) {
      const int bandLeft = p.P(b.left);
      // The right edge is rounded from the sum, not from the width alone, so bands that touch in
      // form pixels touch on the screen. A band too narrow to reach the next pixel still gets one:
      // left 100.2 and width 0.1 both round to 100, and the fill runs to 101.
      p.Fill(bandLeft, bandTop, std::max(bandLeft + 1, p.P(b.left + b.width)), bandBottom,
             Colour(BandColor(b.kind)));
    }

    // The width stays 1 at every density because a PS_DASH pen from CreatePen turns solid when
    // wider. The gaps show what lies beneath thanks to the transparent background mode set by
    // Painter.
    const Pen dashed(CreatePen(PS_DASH, 1, Colour(kColours.trackLine)));
    for (const scan::MapTrackStart& t : f.trackStarts) {
      const int x = p.P(t.x);
      p.Line(dashed.get(), x, top, x, bandBottom);
      p.Text(std::to_wstring(t.number), x + p.P(3), top + p.P(1), Painter::Align::Left, Colour(kColours.trackNumber));
    }

    LOGBRUSH ink{BS_SOLID, Colour(kColours.curve), 0};
    // A geometric pen allows a scaled width with round ends and joins: 2 pixels at a density of
    // 96, 3 at 144.
    const Pen curve(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                 static_cast<DWORD>(std::max(1, p.P(2))), &ink, 0, nullptr));
    const HGDIOBJ oldPen = SelectObject(dc, curve.get());
    const HBRUSH dotBrush = CreateSolidBrush(Colour(kColours.curve));
    const HGDIOBJ oldBrush = SelectObject(dc, dotBrush);
    for (const auto& piece : f.curves) {
      std::vector<POINT> points;
      points.reserve(piece.size());
      for (const scan::MapPoint& m : piece) points.push_back({p.P(m.x), p.P(m.y)});
      // Polyline needs at least two points, so a single one would leave no mark.
      if (points.size() == 1) {
        // A zone alone between gaps: a dot.
        const int r = std::max(1, p.P(1.5));
        // Ellipse excludes the right and bottom edges of its box, hence the + 1 that keeps the dot
        // centred. At scale 1, r is 2, and a point at x = 100 gives a box from 98 up to 103.
        Ellipse(dc, points[0].x - r, points[0].y - r, points[0].x + r + 1, points[0].y + r + 1);
      } else {
        Polyline(dc, points.data(), static_cast<int>(points.size()));
      }
    }
    SelectObject(dc, oldBrush);
    DeleteObject(dotBrush);
    SelectObject(dc, oldPen);
  }

  const Pen frame(CreatePen(PS_SOLID, 1, Colour(kColours.plotFrame)));
  const HGDIOBJ oldPen = SelectObject(dc, frame.get());
  // Rectangle also fills its inside with the current brush; the null brush keeps the plot already
  // drawn.
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  // The DC may be one handed in with WM_PRINTCLIENT, so it gets its own font back, as it did its
  // pen and brush.
  SelectObject(dc, oldFont);
}

}  // namespace orvane::window_win32
