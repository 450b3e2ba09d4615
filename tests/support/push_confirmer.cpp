/*
 * Confirmers form a stack through the file-wide newest pointer and each one's previous_:
 * construction pushes and destruction pops, so they must be destroyed in reverse order. Each
 * confirmer filters every application event, but only the newest acts, and only on the Show of a
 * QDialog named "确认推送".
 */
#include "tests/support/push_confirmer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace tplpush::test {
namespace {

PushConfirmer* newest = nullptr;

}  // namespace

PushConfirmer::PushConfirmer() : PushConfirmer(&PushConfirmer::Push) {}

PushConfirmer::PushConfirmer(std::function<void(QDialog&)> answer)
    : answer_(std::move(answer)), previous_(newest) {
  newest = this;
  QCoreApplication::instance()->installEventFilter(this);
}

PushConfirmer::~PushConfirmer() {
  QCoreApplication::instance()->removeEventFilter(this);
  newest = previous_;
}

void PushConfirmer::Push(QDialog& dialog) {
  // The default answer pushes if that button is enabled, otherwise cancels, and rejects when
  // neither button is found.
  auto* push = dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_推送"));
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral(u"按钮_取消"));
  if (push != nullptr && push->isEnabled()) {
    push->click();
  } else if (cancel != nullptr) {
    cancel->click();
  } else {
    dialog.reject();
  }
}

bool PushConfirmer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show || newest != this) return false;
  auto* dialog = qobject_cast<QDialog*>(watched);
  if (dialog == nullptr || dialog->objectName() != QStringLiteral(u"确认推送")) return false;
  ++asked_;
  // The answer is posted for the next event-loop turn so that the dialog has finished showing.
  // QPointer skips a dialog deleted before the timer fires. Returning false lets the Show go on as
  // usual.
  QTimer::singleShot(0, dialog, [this, dialog = QPointer<QDialog>(dialog)] {
    if (dialog) answer_(*dialog);
  });
  return false;
}

}  // namespace tplpush::test
