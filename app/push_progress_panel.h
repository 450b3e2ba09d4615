#pragma once
// A small window beside the main one while a push runs: the progress line
// the status label also shows, a bar, how to stop, and a button that does.
#include <QDialog>
#include <functional>

#include "text/types.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tplpush::app {

class PushProgressPanel : public QDialog {
 public:
  // Shown under `window`'s lower edge (inside the screen); `stop` runs when
  // the button is pressed.
  PushProgressPanel(QWidget* window, std::function<void()> stop);

  void Show(std::size_t done, std::size_t total, const Text& line);

  QLabel* 标签_进度 = nullptr;
  QProgressBar* 进度条_推送 = nullptr;
  QLabel* 标签_停止说明 = nullptr;
  QPushButton* 按钮_停止 = nullptr;
};

}  // namespace tplpush::app
