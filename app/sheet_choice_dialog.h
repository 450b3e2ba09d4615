#pragma once
// Which sheet of a workbook to import, when it has several visible: the
// sheets in the workbook's order, the first chosen. "导入(&O)" (also a
// double click) takes the chosen one; "取消" and Esc import nothing.
#include <QDialog>
#include <QString>
#include <vector>

class QListWidget;
class QPushButton;

namespace tplpush::app {

class SheetChoiceDialog : public QDialog {
 public:
  SheetChoiceDialog(const std::vector<QString>& sheets, QWidget* parent);

  // The row of the sheet chosen.
  int Chosen() const;

  QListWidget* 列表框_工作表 = nullptr;
  QPushButton* 按钮_导入 = nullptr;
  QPushButton* 按钮_取消 = nullptr;
};

}  // namespace tplpush::app
