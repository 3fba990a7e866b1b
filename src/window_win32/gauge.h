// Gauge1, the space-used gauge: a child window of its own class over
// GaugeState, painted with GDI. The setters store and ask for a repaint only
// when the state says the picture changed; WM_PAINT only draws.
//
// The picture: a frame of one black line; inside it the rest colour, and the
// done part in the done colour, growing from the left over the whole inner
// height, p hundredths of the inner width; the text "p%" centred, each of its
// pixels the inverse of the colour beneath, so it reads over both colours.
//
// Its window text is "p%" as well (what a screen reader reads), and it
// answers the queries of window_messages.h.
#pragma once

#include <cstdint>

#include "app/form.h"
#include "app/gauge_state.h"
#include "window_win32/child_window.h"

namespace orvane::window_win32 {

class Gauge final : public ChildWindow {
 public:
  // Creates the gauge window as a child of parent (an HWND) at the given
  // place and size in pixels, drawing its text in font (an HFONT, not owned).
  Gauge(void* parent, int id, int left, int top, int width, int height, void* font);
  const app::GaugeState& State() const { return state_; }
  app::Rgb BackColor() const { return backColor_; }
  app::Rgb ForeColor() const { return foreColor_; }

  // A maximum below the minimum raises GaugeRangeError and changes nothing.
  void SetMaxValue(std::int32_t value);
  void SetProgress(std::int32_t value);
  void SetBackColor(app::Rgb color);
  void SetForeColor(app::Rgb color);

  // The width of the done part for a given inner width.
  static int DoneWidth(int innerWidth, int percent);

  // No answer of the gauge is negative.
  std::intptr_t HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;

 private:
  void Draw(void* dc, int width, int height) const override;
  void PercentShown();

  void* font_;
  app::GaugeState state_;
  // Until start-up sets its own, the colours of the stock component.
  app::Rgb backColor_{255, 255, 255};
  app::Rgb foreColor_{0, 0, 0};
};

}  // namespace orvane::window_win32
