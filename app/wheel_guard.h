#pragma once
// Keeps the mouse wheel from changing a control that the user is not working
// in: a wheel turned over the page while the pointer passes a combo box or the
// tab control's page titles must not pick a template or switch the page.
#include <QObject>

class QComboBox;
class QTabBar;

namespace tplpush::app {

class WheelGuard : public QObject {
  Q_OBJECT

 public:
  // The combo box takes the wheel only while it has the keyboard focus.
  static void TakeWheelOnlyWithFocus(QComboBox* combo);
  // The page titles never take the wheel.
  static void IgnoreWheel(QTabBar* titles);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit WheelGuard(QObject* parent, bool needsFocus) : QObject(parent), needsFocus_(needsFocus) {}
  bool needsFocus_;
};

}  // namespace tplpush::app
