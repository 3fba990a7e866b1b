// What assistive tools see of Gauge1: a progress bar whose value is the
// percentage the gauge shows (0 to 100), and whose value text is that
// percentage as painted, "p%". The gauge reports every change of the
// percentage as a value change.
#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <QVariant>

namespace orvane::window_qt {

class Gauge;

class GaugeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeAccessible(Gauge* gauge);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text t) const override;

  // QAccessibleValueInterface. The value can only be read.
  QVariant currentValue() const override;
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

 private:
  const Gauge* gauge() const;
};

// Makes QAccessible::queryAccessibleInterface answer a GaugeAccessible for
// every Gauge. Idempotent; the gauge calls it when it is made.
void InstallGaugeAccessible();

}  // namespace orvane::window_qt
