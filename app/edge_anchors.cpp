/*
 * Tracks widgets and shifts or stretches them by the change in the window's extra size since the
 * last apply.
 */
#include "app/edge_anchors.h"

namespace tplpush::app {

void EdgeAnchors::follow(QWidget* widget, int edges) { followers_.push_back({widget, edges}); }

void EdgeAnchors::apply(QSize extra) {
  // Only the difference moves controls: for example, going from extra 10x0 to 30x5, a kMoveRight
  // follower moves 20 pixels right.
  const QSize delta = extra - applied_;
  applied_ = extra;
  if (delta.isNull()) return;
  for (const Follower& f : followers_) {
    if (f.widget.isNull()) continue;
    QRect r = f.widget->geometry();
    if (f.edges & kMoveRight) r.translate(delta.width(), 0);
    if (f.edges & kMoveDown) r.translate(0, delta.height());
    if (f.edges & kGrowWidth) r.setWidth(r.width() + delta.width());
    if (f.edges & kGrowHeight) r.setHeight(r.height() + delta.height());
    f.widget->setGeometry(r);
  }
}

}  // namespace tplpush::app
