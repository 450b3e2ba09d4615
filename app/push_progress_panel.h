#pragma once
// A small window beside the main one while a push runs: the progress line
// the status label also shows, a bar, how to stop, and a button that does.
#include <QDialog>
#include <QMargins>
#include <functional>

#include "text/types.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tplpush::app {

class PushProgressPanel : public QDialog {
 public:
  // Shown under `window`'s lower edge, or over the window where the room
  // below is too small; `stop` runs when the button is pressed. Frame and
  // all, it stays inside the available area of the screen that holds it,
  // also when its texts grow.
  PushProgressPanel(QWidget* window, std::function<void()> stop);

  void Show(std::size_t done, std::size_t total, const Text& line);

  QLabel* 标签_进度 = nullptr;
  QProgressBar* 进度条_推送 = nullptr;
  QLabel* 标签_停止说明 = nullptr;
  QPushButton* 按钮_停止 = nullptr;

 private:
  // Grows or shrinks to the texts, then keeps the frame inside the screen.
  void Fit();
  // The frame around the panel: its own once the window system has put one
  // there, until then the main window's.
  QMargins Frame() const;

  QWidget* window_;
  bool placed_ = false;
};

}  // namespace tplpush::app
