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

// The user's input, by what it may be let through as.
enum class Input {
  kNone,   // not input: always delivered
  kClick,  // a mouse button inside the window
  kFrame,  // a mouse button on the window's frame
  kWheel,
  kOther,  // keys, shortcuts, menus, touch, drag and drop
};

Input InputOf(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return Input::kClick;
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
      return Input::kFrame;
    case QEvent::Wheel:
      return Input::kWheel;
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
      return Input::kOther;
    default:
      return Input::kNone;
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
bool OnlyLooks(const QWidget* widget, Input input) {
  switch (input) {
    case Input::kWheel:
      for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QComboBox*>(w) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(w) != nullptr)
          return false;
        if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr ||
            qobject_cast<const QScrollBar*>(w) != nullptr)
          return true;
      }
      return false;
    case Input::kClick:
      return Inside<QScrollBar>(widget) || Inside<QTabBar>(widget);
    case Input::kFrame:
      return true;
    case Input::kNone:
    case Input::kOther:
      break;
  }
  return false;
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
  const Input input = InputOf(type);
  if (input == Input::kNone) return false;
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    stopRequested_ = true;
    return true;
  }
  const auto* widget = qobject_cast<const QWidget*>(watched);
  // A top-level window hands its pointer input on to the widget under it,
  // where it is judged.
  if (widget == nullptr && watched->isWindowType() && input != Input::kOther) return false;
  if (IsWithin(widget, allowed_) && type != QEvent::Drop && type != QEvent::DragEnter) return false;
  return !OnlyLooks(widget, input);
}

}  // namespace tplpush::app
