#include "window_qt/gauge_accessible.h"

#include "window_qt/gauge.h"

namespace orvane::window_qt {

GaugeAccessible::GaugeAccessible(Gauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

const Gauge* GaugeAccessible::gauge() const { return static_cast<const Gauge*>(widget()); }

void* GaugeAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString GaugeAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return QString::number(gauge()->Percent()) + QLatin1Char('%');
  return QAccessibleWidget::text(t);
}

QVariant GaugeAccessible::currentValue() const { return gauge()->Percent(); }

void GaugeAccessible::setCurrentValue(const QVariant&) {}

QVariant GaugeAccessible::maximumValue() const { return 100; }

QVariant GaugeAccessible::minimumValue() const { return 0; }

QVariant GaugeAccessible::minimumStepSize() const { return 1; }

namespace {

QAccessibleInterface* GaugeFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(Gauge::staticMetaObject.className()) && object && object->isWidgetType())
    return new GaugeAccessible(static_cast<Gauge*>(object));
  return nullptr;
}

}  // namespace

void InstallGaugeAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(GaugeFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace orvane::window_qt
