// Gauge1, the space-used gauge: a thin painted widget over GaugeState. The
// setters store and ask for a repaint only when the state says the picture
// changed; paintEvent only draws.
//
// The picture: a frame of one black line; inside it the rest colour, and the
// done part in the done colour, growing from the left over the whole inner
// height, p hundredths of the inner width; the text "p%" centred, each of its
// pixels the inverse of the colour beneath, so it reads over both colours.
// All of it is painted at the screen's own density.
//
// To assistive tools the gauge is a progress bar whose value is the
// percentage (gauge_accessible.h).
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

#include "app/gauge_state.h"

namespace orvane::window_qt {

class Gauge final : public QWidget {
  Q_OBJECT

 public:
  explicit Gauge(QWidget* parent = nullptr);

  const app::GaugeState& State() const { return state_; }
  int Percent() const { return state_.Percent(); }
  QColor BackColor() const { return backColor_; }
  QColor ForeColor() const { return foreColor_; }

  // A maximum below the minimum raises GaugeRangeError and changes nothing.
  void SetMaxValue(std::int32_t value);
  void SetProgress(std::int32_t value);
  void SetBackColor(const QColor& color);
  void SetForeColor(const QColor& color);

  // The width of the done part for a given inner width.
  static int DoneWidth(int innerWidth, int percent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PercentChanged();

  app::GaugeState state_;
  // Until start-up sets its own, the colours of the stock component.
  QColor backColor_ = Qt::white;
  QColor foreColor_ = Qt::black;
};

}  // namespace orvane::window_qt
