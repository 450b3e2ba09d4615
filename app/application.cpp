/*
 * Counts how deeply event deliveries nest, one level for each notify call still running.
 */
#include "app/application.h"

namespace tplpush::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  // A scope guard, so depth_ drops again however notify returns or unwinds.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } inside(depth_);
  return QApplication::notify(receiver, event);
}

}  // namespace tplpush::app
