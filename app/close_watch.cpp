/*
 * Watches a window's close events through an event filter that the window owns, and calls the
 * handler for each one without consuming it.
 */
#include "app/close_watch.h"

#include <QEvent>
#include <QWidget>
#include <utility>

namespace tplpush::app {

namespace {

class CloseWatch : public QObject {
 public:
  CloseWatch(QWidget* window, std::function<void()> handler) : QObject(window), handler_(std::move(handler)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && watched == parent()) handler_();
    // The base filter returns false, so the window still receives and handles the close.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> handler_;
};

}  // namespace

void WatchClose(QWidget* window, std::function<void()> handler) {
  new CloseWatch(window, std::move(handler));
}

}  // namespace tplpush::app
