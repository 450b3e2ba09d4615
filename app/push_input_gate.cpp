#include "app/push_input_gate.h"

#include <QCoreApplication>
#include <QKeyEvent>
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
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    stopRequested_ = true;
  return true;
}

}  // namespace tplpush::app
