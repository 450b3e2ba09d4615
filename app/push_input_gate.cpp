#include "app/push_input_gate.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace tplpush::app {
namespace {

// Events that carry the user's input (or act on it) and are dropped.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

template <typename Kind>
bool Inside(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (qobject_cast<const Kind*>(widget) != nullptr) return true;
  return false;
}

// Input that changes nothing but what the user sees: the wheel over
// something that scrolls (not over a chooser, where it would choose), a click
// on a scroll bar or on a page's tab, and the window's frame.
bool OnlyLooks(const QWidget* widget, QEvent::Type type) {
  switch (type) {
    case QEvent::Wheel:
      for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QComboBox*>(w) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(w) != nullptr)
          return false;
        if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr ||
            qobject_cast<const QScrollBar*>(w) != nullptr)
          return true;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return Inside<QScrollBar>(widget) || Inside<QTabBar>(widget);
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

bool PointerInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

bool IsWithin(const QWidget* widget, const QWidget* ancestor) {
  return ancestor != nullptr && widget != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

}  // namespace

PushInputGate::PushInputGate(QWidget* window) : window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

PushInputGate::~PushInputGate() {
  Pump();
  QCoreApplication::instance()->removeEventFilter(this);
  if (closeRequested_ && window_) window_->close();
}

bool PushInputGate::Pump() {
  QCoreApplication::processEvents();
  return !stopRequested_;
}

bool PushInputGate::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close && watched == window_) {
    stopRequested_ = closeRequested_ = true;
    event->ignore();
    return true;
  }
  if (!IsUserInput(type)) return false;
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    stopRequested_ = true;
    return true;
  }
  const auto* widget = qobject_cast<const QWidget*>(watched);
  // A top-level window hands its pointer input on to the widget under it,
  // where it is judged.
  if (widget == nullptr && watched->isWindowType() && PointerInput(type)) return false;
  if (IsWithin(widget, allowed_) && type != QEvent::Drop && type != QEvent::DragEnter) return false;
  return !OnlyLooks(widget, type);
}

}  // namespace tplpush::app
