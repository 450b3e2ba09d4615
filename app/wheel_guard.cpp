#include "app/wheel_guard.h"

#include <QComboBox>
#include <QEvent>
#include <QTabBar>

namespace tplpush::app {

void WheelGuard::TakeWheelOnlyWithFocus(QComboBox* combo) {
  combo->installEventFilter(new WheelGuard(combo, true));
}

void WheelGuard::IgnoreWheel(QTabBar* titles) { titles->installEventFilter(new WheelGuard(titles, false)); }

// A wheel event the control must not see is swallowed here: it neither
// changes the control nor scrolls anything behind it.
bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  const auto* widget = qobject_cast<const QWidget*>(watched);
  return !needsFocus_ || widget == nullptr || !widget->hasFocus();
}

}  // namespace tplpush::app
