#pragma once
// Tells a handler when a window is about to close.
#include <QObject>
#include <functional>

class QWidget;

namespace tplpush::app {

// `handler` runs each time `window` gets its close event, before the window
// handles it; the watch goes with the window.
void WatchClose(QWidget* window, std::function<void()> handler);

}  // namespace tplpush::app
