#pragma once
// The program's QApplication, which also knows whether the event being
// handled came inside the handling of another: a handler that runs a dialog
// or lets the window process its events while it waits (a request, a push).
#include <QApplication>

namespace tplpush::app {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  // True while events are handled inside another event's handler; false in
  // a handler called straight from the event loop.
  bool InsideAHandler() const { return depth_ > 1; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  int depth_ = 0;  // events being handled, one inside the other
};

}  // namespace tplpush::app
