/*
 * Paints a disc scan as a chart in layers, each over the one before: grounds, grid and labels,
 * bands, track starts, speed curve and, last, the frame. SetScan only stores a result and requests
 * a repaint; Figures works out the geometry anew from the widget's current size, so a resize needs
 * no step of its own. Figures and paintEvent must derive their area from the same width and
 * height, or the curve would miss the plot drawn for it.
 */
#include "window_qt/scan_map_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <utility>

#include "app/scan_command.h"
#include "window_qt/fonts.h"

namespace orvane::window_qt {
namespace {

QColor Colour(app::Rgb c) { return {c.r, c.g, c.b}; }

const app::ScanMapColours& kColours = app::kScanMapColours;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// To assistive tools the map is a chart; what it shows in words is the
// status line's and the summary's.
QAccessibleInterface* MapFactory(const QString& className, QObject* object) {
  // Qt asks with the name of the object's class and then of its base classes; null leaves the
  // object to other factories.
  if (className == QLatin1String(ScanMap::staticMetaObject.className()) && object && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
  return nullptr;
}

void InstallMapAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(MapFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

ScanMap::ScanMap(QWidget* parent) : QWidget(parent) {
  InstallMapAccessible();
  setFocusPolicy(Qt::NoFocus);
  // Every pixel is painted.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(TahomaFont());
}

void ScanMap::SetScan(std::optional<scan::ScanResult> scan) {
  scan_ = std::move(scan);
  update();
}

std::optional<scan::MapFigures> ScanMap::Figures() const {
  if (!scan_) return std::nullopt;
  return scan::ScanMapFigures(*scan_, scan::WindowMapArea(width(), height()));
}

QColor ScanMap::BandColor(scan::BandKind kind) { return Colour(app::ScanBandColour(kind)); }

void ScanMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Colour(kColours.paper));
  const scan::MapArea area = scan::WindowMapArea(width(), height());
  const QRectF plot(QPointF(area.plotLeft, area.plotTop), QPointF(area.plotRight, area.plotBottom));
  painter.fillRect(plot, Colour(kColours.plotGround));

  const std::optional<scan::MapFigures> figures = Figures();
  const QFontMetrics metrics(font());
  // From a line's height down to the baseline that centres text on it. With ascent 11 and descent
  // 2 this is 4.5, so the text reaches from 6.5 above the line to 6.5 below.
  const double textMiddle = (metrics.ascent() - metrics.descent()) / 2.0;
  painter.setFont(font());

  if (figures) {
    const scan::MapFigures& f = *figures;
    // The grid and the ticks' labels: speeds right-aligned left of the
    // plot, LBAs centred below the band and kept inside the map.
    for (const scan::MapTick& t : f.speedTicks) {
      painter.setPen(Colour(kColours.grid));
      painter.drawLine(QLineF(area.plotLeft, t.at, area.plotRight, t.at));
      const QString label = FromUtf8(t.label);
      painter.setPen(Colour(kColours.label));
      painter.drawText(QPointF(area.plotLeft - 4 - metrics.horizontalAdvance(label), t.at + textMiddle), label);
    }
    const QString zero = QStringLiteral("0x");
    painter.drawText(QPointF(area.plotLeft - 4 - metrics.horizontalAdvance(zero), area.plotBottom + textMiddle), zero);
    for (const scan::MapTick& t : f.lbaTicks) {
      painter.setPen(Colour(kColours.grid));
      painter.drawLine(QLineF(t.at, area.plotTop, t.at, area.plotBottom));
      const QString label = FromUtf8(t.label);
      const double labelWidth = metrics.horizontalAdvance(label);
      // In a map 640 wide, a label 50 wide at 630 would start at 605 and is moved back to 590; at
      // 10 it would start at -15 and moves to 0. The inner max keeps the upper bound from falling
      // below the lower, which std::clamp requires: a label wider than the map starts at 0.
      const double x = std::clamp(t.at - labelWidth / 2, 0.0, std::max(0.0, width() - labelWidth));
      painter.setPen(Colour(kColours.label));
      painter.drawText(QPointF(x, area.bandBottom + 2 + metrics.ascent()), label);
    }

    for (const scan::MapBand& b : f.bands)
      painter.fillRect(QRectF(b.left, area.bandTop, b.width, area.bandBottom - area.bandTop), BandColor(b.kind));

    QPen dashed(Colour(kColours.trackLine));
    dashed.setStyle(Qt::DashLine);
    for (const scan::MapTrackStart& t : f.trackStarts) {
      painter.setPen(dashed);
      // Drawn after the bands, since it runs on down through them and they would cover it.
      painter.drawLine(QLineF(t.x, area.plotTop, t.x, area.bandBottom));
      painter.setPen(Colour(kColours.trackNumber));
      painter.drawText(QPointF(t.x + 3, area.plotTop + metrics.ascent() + 1), QString::number(t.number));
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen curve(Colour(kColours.curve), 2);
    curve.setJoinStyle(Qt::RoundJoin);
    curve.setCapStyle(Qt::RoundCap);
    painter.setPen(curve);
    for (const auto& piece : f.curves) {
      QPolygonF points;
      for (const scan::MapPoint& p : piece) points << QPointF(p.x, p.y);
      // A polyline of one point draws nothing; the round cap makes a lone point a dot.
      if (points.size() == 1)
        painter.drawPoint(points.front());
      else
        painter.drawPolyline(points);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
  }

  painter.setPen(Colour(kColours.plotFrame));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches a pixel past its rectangle on the right and bottom, so the
  // rectangle is made one smaller to keep the frame on the plot.
  painter.drawRect(plot.adjusted(0, 0, -1, -1));
}

}  // namespace orvane::window_qt
