#include <windows.h>

#include <string>

#include "window_win32/gauge.h"
#include "window_win32/window_messages.h"

namespace orvane::window_win32 {
namespace {

constexpr char kGaugeClass[] = "OrvaneGauge";

COLORREF ToColorref(app::Rgb c) { return RGB(c.r, c.g, c.b); }

}  // namespace

Gauge::Gauge(void* parent, int id, int left, int top, int width, int height, void* font) : font_(font) {
  Create(kGaugeClass, "0%", parent, id, left, top, width, height);
}

int Gauge::DoneWidth(int innerWidth, int percent) {
  return static_cast<int>(static_cast<std::int64_t>(innerWidth) * percent / 100);
}

void Gauge::SetMaxValue(std::int32_t value) {
  const int before = state_.Percent();
  if (state_.SetMaxValue(value)) Repaint();
  if (state_.Percent() != before) PercentShown();
}

void Gauge::SetProgress(std::int32_t value) {
  if (state_.SetProgress(value)) {
    Repaint();
    PercentShown();
  }
}

void Gauge::SetBackColor(app::Rgb color) {
  if (color == backColor_) return;
  backColor_ = color;
  Repaint();
}

void Gauge::SetForeColor(app::Rgb color) {
  if (color == foreColor_) return;
  foreColor_ = color;
  Repaint();
}

void Gauge::PercentShown() {
  // The window text follows the percentage: what a screen reader reads.
  const std::string text = std::to_string(state_.Percent()) + "%";
  if (Handle()) SetWindowTextA(static_cast<HWND>(Handle()), text.c_str());
}

std::intptr_t Gauge::HandleMessage(unsigned message, std::uintptr_t, std::intptr_t) {
  switch (message) {
    case kGaugeGetMaxValue:
      return state_.MaxValue();
    case kGaugeGetProgress:
      return state_.Progress();
    case kGaugeGetPercent:
      return state_.Percent();
    case kGaugeGetBackColor:
      return static_cast<std::intptr_t>(ToColorref(backColor_));
    case kGaugeGetForeColor:
      return static_cast<std::intptr_t>(ToColorref(foreColor_));
    default:
      return -1;
  }
}

void Gauge::Draw(void* dc, int width, int height) const {
  const HDC picture = static_cast<HDC>(dc);
  const RECT outer{0, 0, width, height};
  auto fill = [&](const RECT& r, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(picture, &r, brush);
    DeleteObject(brush);
  };
  fill(outer, RGB(0, 0, 0));
  RECT inner{1, 1, width - 1, height - 1};
  fill(inner, ToColorref(backColor_));
  const int percent = state_.Percent();
  const int done = DoneWidth(inner.right - inner.left, percent);
  if (done > 0) fill(RECT{inner.left, inner.top, inner.left + done, inner.bottom}, ToColorref(foreColor_));

  // The text, white on black, in a picture of its own; XORed over the gauge
  // (SRCINVERT) it inverts each pixel a glyph covers and leaves the rest.
  // The font is drawn without smoothing: each pixel is glyph or not.
  const std::string text = std::to_string(percent) + "%";
  const HDC mask = CreateCompatibleDC(picture);
  const HBITMAP maskBits = CreateCompatibleBitmap(picture, width, height);
  const HGDIOBJ oldMask = SelectObject(mask, maskBits);
  FillRect(mask, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const HGDIOBJ oldFont = SelectObject(mask, static_cast<HFONT>(font_));
  SetBkMode(mask, TRANSPARENT);
  SetTextColor(mask, RGB(255, 255, 255));
  SIZE extent{};
  GetTextExtentPoint32A(mask, text.c_str(), static_cast<int>(text.size()), &extent);
  TextOutA(mask, (width - extent.cx) / 2, (height - extent.cy) / 2, text.c_str(), static_cast<int>(text.size()));
  BitBlt(picture, 0, 0, width, height, mask, 0, 0, SRCINVERT);
  SelectObject(mask, oldFont);
  SelectObject(mask, oldMask);
  DeleteObject(maskBits);
  DeleteDC(mask);
}

}  // namespace orvane::window_win32
