#include "window/gauge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

namespace orvane::window {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Every pixel is painted; nothing of the parent shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::SetMaxValue(std::int32_t value) {
  if (state_.SetMaxValue(value)) update();
}

void Gauge::SetProgress(std::int32_t value) {
  if (state_.SetProgress(value)) update();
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

  const QRect outer = rect();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(outer.adjusted(0, 0, -1, -1));  // one-pixel line on the outermost pixels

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

}  // namespace orvane::window
