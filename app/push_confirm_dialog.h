#pragma once
// The question before a push to all: how many followers, which template,
// the message as the first of them gets it, how long it will take, what is
// worth a second look and what keeps it from going. "取消" is the default
// and Esc's answer; "推送(&Y)" pushes; when only some followers' messages
// have problems, "跳过这 N 位，推送其余 M 位" pushes to the others;
// "发送预览(&P)" first sends the message to the openids set aside for
// previews and shows what became of each, leaving the question open;
// "查看全部…" shows every follower's message in a table.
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

  // What the user chose when the dialog was accepted.
  account::PushAnswer answer() const { return answer_; }

  QPushButton* 按钮_推送 = nullptr;
  QPushButton* 按钮_推送其余 = nullptr;  // only when some followers can go
  QPushButton* 按钮_查看全部 = nullptr;
  QPushButton* 按钮_取消 = nullptr;
  QPushButton* 按钮_发送预览 = nullptr;
  QLabel* 标签_预览结果 = nullptr;

 private:
  void SendPreview();
  void ShowAll();
  void FitHeight();

  const account::PushConfirmation& confirmation_;
  std::function<std::vector<Text>()> sendPreview_;
  account::PushAnswer answer_ = account::PushAnswer::kCancel;
};

}  // namespace tplpush::app
