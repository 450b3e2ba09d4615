#pragma once
// The window while a push holds its thread: it keeps painting, and the
// user's input is dropped, not queued for later, except input that only
// looks around (scrolling, a click on a scroll bar or a page's tab, the
// window's frame), input to the widgets let through with AllowInputTo, and
// two that ask the push to stop: the Esc key, and the window's close box (the
// window then closes once the push is over).
#include <QObject>
#include <QPointer>

class QWidget;

namespace tplpush::app {

class PushInputGate : public QObject {
 public:
  // From here on, input to the application is dropped.
  explicit PushInputGate(QWidget* window);
  // Drops the input still pending, lets input through again, and closes the
  // window when its close box was used meanwhile.
  ~PushInputGate() override;
  PushInputGate(const PushInputGate&) = delete;
  PushInputGate& operator=(const PushInputGate&) = delete;

  // Paints what changed and handles (drops) the input that came. False once
  // Esc or the close box asked the push to stop.
  bool Pump();

  bool StopRequested() const { return stopRequested_; }
  void RequestStop() { stopRequested_ = true; }

  // Lets input through to `widget` and its children (a stop button).
  void AllowInputTo(QWidget* widget) { allowed_ = widget; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> allowed_;
  bool stopRequested_ = false;
  bool closeRequested_ = false;
};

}  // namespace tplpush::app
