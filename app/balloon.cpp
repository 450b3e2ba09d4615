#include "app/balloon.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <algorithm>

#include "app/gui_font.h"

namespace tplpush::app {

namespace {

constexpr int kGap = 2;  // pixels between the control and the balloon

// Each event that the user gives as a click or a key press; the release that
// ends the click which showed the balloon is not one of them.
bool IsUserPress(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:  // a key that a shortcut may take before it is a key press
    case QEvent::Shortcut:
      return true;
    default:
      return false;
  }
}

}  // namespace

Balloon::Balloon(QWidget* window) : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("balloon"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setTextFormat(Qt::PlainText);
  setFont(DefaultGuiFont());
  setStyleSheet(
      QStringLiteral("QLabel#balloon { background-color: rgb(255, 255, 225); color: black;"
                     " border: 1px solid rgb(123, 158, 189); padding: 3px 6px; }"));
}

void Balloon::ShowAt(QWidget* at, const QString& text) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* other = qobject_cast<Balloon*>(window)) other->Dismiss();
  }
  QWidget* window = at->window();
  auto* balloon = window->findChild<Balloon*>(QString(), Qt::FindDirectChildrenOnly);
  if (balloon == nullptr) balloon = new Balloon(window);
  balloon->anchor_ = at;
  balloon->waiting_ = false;
  balloon->setText(text);
  balloon->setWordWrap(false);
  balloon->resize(balloon->sizeHint());
  // A line wider than two thirds of the screen wraps there.
  if (const QScreen* screen = at->screen(); screen != nullptr) {
    const int widest = screen->availableGeometry().width() * 2 / 3;
    if (balloon->width() > widest) {
      balloon->setWordWrap(true);
      balloon->resize(widest, balloon->heightForWidth(widest));
    }
  }
  balloon->Place();
  // Installed anew on every show, so that it sees each event before the
  // filters installed since.
  qApp->removeEventFilter(balloon);
  qApp->installEventFilter(balloon);
  balloon->show();
  balloon->raise();
}

Balloon* Balloon::Shown() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* balloon = qobject_cast<Balloon*>(window);
    if (balloon != nullptr && balloon->isVisible()) return balloon;
  }
  return nullptr;
}

// Below the middle of the control, moved left or above it where the screen
// ends.
void Balloon::Place() {
  if (anchor_.isNull()) return;
  const QPoint below = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height() + kGap));
  QRect shown(below, size());
  if (const QScreen* screen = anchor_->screen()) {
    const QRect room = screen->availableGeometry();
    if (shown.right() > room.right()) shown.moveRight(room.right());
    if (shown.bottom() > room.bottom()) shown.moveBottom(anchor_->mapToGlobal(QPoint(0, 0)).y() - kGap);
    shown.moveLeft(std::max(shown.left(), room.left()));
    shown.moveTop(std::max(shown.top(), room.top()));
  }
  move(shown.topLeft());
}

void Balloon::Dismiss() {
  waiting_ = false;
  qApp->removeEventFilter(this);
  hide();
}

// Installed on the application from ShowAt until Dismiss.
bool Balloon::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (IsUserPress(type) || anchor_.isNull()) {
    Dismiss();
  } else if (watched == parentWidget()) {
    switch (type) {
      case QEvent::Move:
      case QEvent::Resize:
        Place();
        break;
      case QEvent::Hide:
      case QEvent::Close:
        Dismiss();
        break;
      case QEvent::WindowDeactivate:
        if (isVisible()) {
          waiting_ = true;
          hide();
        }
        break;
      case QEvent::WindowActivate:
        if (waiting_) {
          waiting_ = false;
          Place();
          show();
        }
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace tplpush::app
