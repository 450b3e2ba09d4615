#pragma once
// The question before a push to all: how many followers, which template,
// the message as the first of them gets it, how long it will take, what is
// worth a second look and what keeps it from going. "取消" is the default
// and Esc's answer; "推送(&Y)" pushes; "发送预览(&P)" first sends the message
// to the openids set aside for previews and shows what became of each,
// leaving the question open.
#include <QDialog>
#include <functional>
#include <vector>

#include "account/push_preview.h"
#include "text/types.h"

class QLabel;
class QPushButton;

namespace tplpush::app {

class PushConfirmDialog : public QDialog {
 public:
  // `sendPreview` sends the previews and gives a line for each.
  PushConfirmDialog(const account::PushConfirmation& confirmation,
                    std::function<std::vector<Text>()> sendPreview, QWidget* parent);

  QPushButton* 按钮_推送 = nullptr;
  QPushButton* 按钮_取消 = nullptr;
  QPushButton* 按钮_发送预览 = nullptr;
  QLabel* 标签_预览结果 = nullptr;

 private:
  void SendPreview();
  void FitHeight();

  std::function<std::vector<Text>()> sendPreview_;
};

}  // namespace tplpush::app
