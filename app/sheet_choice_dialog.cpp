/*
 * Lists a workbook's sheet names in the given order for the user to pick one. The first is
 * preselected, and the import button, Enter and a double click all accept. Chosen() reads the row
 * picked.
 */
#include "app/sheet_choice_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tplpush::app {

SheetChoiceDialog::SheetChoiceDialog(const std::vector<QString>& sheets, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral(u"选择工作表"));
  setWindowTitle(QStringLiteral(u"导入名单"));
  auto* layout = new QVBoxLayout(this);
  auto* label =
      new QLabel(QStringLiteral(u"这个工作簿有 %1 张表，请选要导入的一张：").arg(sheets.size()), this);
  label->setObjectName(QStringLiteral(u"标签_工作表"));
  label->setWordWrap(true);
  layout->addWidget(label);
  列表框_工作表 = new QListWidget(this);
  列表框_工作表->setObjectName(QStringLiteral(u"列表框_工作表"));
  for (const QString& sheet : sheets) 列表框_工作表->addItem(sheet);
  // Preselected so that accepting at once imports the first sheet.
  列表框_工作表->setCurrentRow(0);
  layout->addWidget(列表框_工作表);
  auto* buttons = new QDialogButtonBox(this);
  按钮_导入 = buttons->addButton(QStringLiteral(u"导入(&O)"), QDialogButtonBox::AcceptRole);
  按钮_导入->setObjectName(QStringLiteral(u"按钮_导入"));
  按钮_导入->setDefault(true);
  按钮_取消 = buttons->addButton(QStringLiteral(u"取消"), QDialogButtonBox::RejectRole);
  按钮_取消->setObjectName(QStringLiteral(u"按钮_取消"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(列表框_工作表, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  resize(320, 240);
}

// currentRow() is -1 when no row is current, for example with an empty list; that is reported as
// row 0.
int SheetChoiceDialog::Chosen() const { return std::max(0, 列表框_工作表->currentRow()); }

}  // namespace tplpush::app
