#pragma once
// Controls that follow the window's extra size: the room the window has
// beyond its designed size moves a control right or down, or makes it wider
// or taller. Changes are applied as differences, so a control that other
// code moved or widened meanwhile keeps that change.
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <vector>

namespace tplpush::app {

class EdgeAnchors {
 public:
  enum Edge {
    kMoveRight = 1,  // x grows with the extra width
    kMoveDown = 2,   // y grows with the extra height
    kGrowWidth = 4,
    kGrowHeight = 8,
    kGrow = kGrowWidth | kGrowHeight,
  };

  // `widget` follows from now on, as placed now for the extra size applied last.
  void follow(QWidget* widget, int edges);

  // Moves and resizes every follower from the extra size applied last to
  // `extra` (both at least 0 wide and high).
  void apply(QSize extra);

 private:
  struct Follower {
    QPointer<QWidget> widget;
    int edges;
  };
  std::vector<Follower> followers_;
  QSize applied_{0, 0};
};

}  // namespace tplpush::app
