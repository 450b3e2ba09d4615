#pragma once
// The question when a file of followers has no column named "openid": which
// of its first row's columns holds the openids. Each column is listed as
// "A 列：name"; "确定" takes the one chosen, "取消" imports nothing.
#include <QDialog>
#include <optional>
#include <vector>

#include "text/types.h"

class QListWidget;
class QPushButton;

namespace tplpush::app {

class OpenidColumnDialog : public QDialog {
 public:
  OpenidColumnDialog(const std::vector<Text>& columns, QWidget* parent);

  // The column chosen (its name as the file gives it), once accepted.
  std::optional<Text> Chosen() const;

  QListWidget* 列表_列 = nullptr;
  QPushButton* 按钮_确定 = nullptr;

 private:
  std::vector<Text> columns_;
};

}  // namespace tplpush::app
