#pragma once
// The "设置" dialog: where the services are (the token relay, the platform's
// API, an extra CA bundle), how many connections a push uses and the openids
// a preview goes to. It shows set.ini's values, checks what is typed, and
// writes back only the values that changed. "测试连接" runs the handler it is
// given with the values as they are in the dialog, saved or not.
#include <QDialog>
#include <functional>

#include "store/settings_values.h"
#include "text/types.h"

class QDialogButtonBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tplpush::app {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  using TestConnection = std::function<Text(const store::SettingsValues& values)>;

  // Reads set.ini now. Without `testConnection` the test button is disabled.
  explicit SettingsDialog(QWidget* parent, TestConnection testConnection = {});

  // The values as the boxes hold them, normalized.
  store::SettingsValues Values() const;

  QLineEdit* 编辑框_中转服务器;
  QLineEdit* 编辑框_平台接口;
  QLineEdit* 编辑框_CA证书;
  QPushButton* 按钮_选择CA证书;
  QSpinBox* 数值框_连接数;
  QLabel* 标签_连接数说明;
  QLineEdit* 编辑框_预览;
  QPushButton* 按钮_测试连接;
  QLabel* 标签_测试结果;
  QLabel* 标签_错误;
  QDialogButtonBox* 按钮组;

  // The CA file picker; exists while it is open.
  QFileDialog* caPicker() const { return caPicker_; }

 public slots:
  // Saves the values (when they pass the checks) and closes; otherwise says
  // why and stays open.
  void accept() override;

 private:
  void pickCaFile();
  void testConnection();

  store::SettingsValues stored_;
  TestConnection testConnection_;
  QFileDialog* caPicker_ = nullptr;
};

// Opens the dialog over `window` (window-modal, without blocking), or raises
// the one already open.
void OpenSettingsDialog(QWidget* window, const SettingsDialog::TestConnection& testConnection);

}  // namespace tplpush::app
