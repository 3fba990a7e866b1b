#include "window_qt/gauge.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "window_qt/gauge_accessible.h"

namespace orvane::window_qt {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
  InstallGaugeAccessible();
  setFocusPolicy(Qt::NoFocus);
  // Every pixel is painted; nothing of the parent shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::SetMaxValue(std::int32_t value) {
  const int before = Percent();
  if (state_.SetMaxValue(value)) update();
  if (Percent() != before) PercentChanged();
}

void Gauge::SetProgress(std::int32_t value) {
  if (state_.SetProgress(value)) {
    update();
    PercentChanged();
  }
}

void Gauge::PercentChanged() {
  // A screen reader follows the percentage, the gauge's accessible value.
  QAccessibleValueChangeEvent event(this, Percent());
  QAccessible::updateAccessibility(&event);
}

void Gauge::SetBackColor(const QColor& color) {
  if (color == backColor_) return;
  backColor_ = color;
  update();
}

void Gauge::SetForeColor(const QColor& color) {
  if (color == foreColor_) return;
  foreColor_ = color;
  update();
}

int Gauge::DoneWidth(int innerWidth, int percent) {
  return static_cast<int>(static_cast<std::int64_t>(innerWidth) * percent / 100);
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);

  // Only whole logical pixels are filled, no lines stroked: on a screen of
  // twice the density the one-pixel frame is two device pixels, every edge
  // on a device pixel's edge, and no pen straddles the widget's border.
  const QRect outer = rect();
  painter.fillRect(outer, Qt::black);

  const QRect inner = outer.adjusted(1, 1, -1, -1);
  const int percent = state_.Percent();
  const int done = DoneWidth(inner.width(), percent);
  painter.fillRect(inner, backColor_);
  if (done > 0) painter.fillRect(QRect(inner.left(), inner.top(), done, inner.height()), foreColor_);

  // White XORed over the picture inverts each pixel the glyphs cover. The
  // font is rendered without antialiasing, so every pixel is either inverted
  // or left alone.
  QFont textFont = font();
  textFont.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(textFont);
  const QString text = QString::number(percent) + QLatin1Char('%');
  const QFontMetrics metrics(textFont);
  const int x = (outer.width() - metrics.horizontalAdvance(text)) / 2;
  const int y = (outer.height() - metrics.height()) / 2 + metrics.ascent();
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(Qt::white);
  painter.drawText(x, y, text);
}

}  // namespace orvane::window_qt
