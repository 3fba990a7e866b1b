// The scan window's map: the read speed over the disc's LBA and, below it,
// the band of what each range of sectors came to. A thin painted widget:
// the scan to show is stored by SetScan, which asks for a repaint, and
// paintEvent paints the figures scan::ScanMapFigures gives for the widget's
// size, nothing worked out a second time.
//
// The picture: the plot's frame on a pale ground, the speed ticks as
// horizontal lines with their labels on the left, the LBA ticks as vertical
// lines with their labels below the band; the speed curve in blue, in
// pieces where a gap between sessions breaks it; each track's start as a
// dashed line with its number; along the band the sessions' sectors in
// light green, skipped sectors in grey, run-out in a lighter grey and
// unreadable sectors in red, over the sessions. Without a scan, the empty
// frame.
//
// To assistive tools it is a chart.
#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>
#include <optional>

#include "scan/scan.h"
#include "scan/scan_map.h"

namespace orvane::window_qt {

class ScanMap final : public QWidget {
  Q_OBJECT

 public:
  explicit ScanMap(QWidget* parent = nullptr);

  // The scan so far, or whole; nullopt: nothing read yet.
  void SetScan(std::optional<scan::ScanResult> scan);
  const std::optional<scan::ScanResult>& Scan() const { return scan_; }

  // What paintEvent paints at the widget's present size; nullopt without a
  // scan.
  std::optional<scan::MapFigures> Figures() const;

  // The colour a band of this kind is painted in.
  static QColor BandColor(scan::BandKind kind);

  QSize sizeHint() const override { return {640, 260}; }
  QSize minimumSizeHint() const override { return {320, 150}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<scan::ScanResult> scan_;
};

}  // namespace orvane::window_qt
