/*
 * Builds the dialog that asks which column of an imported file holds the openids: an explanation,
 * a list with one row per column headed by its spreadsheet letters, and 确定 and 取消. 确定 stays
 * disabled until a row is current, and a double click on a row accepts at once. Chosen maps the
 * current row back to the column's name.
 */
#include "app/openid_column_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt_text.h"

namespace tplpush::app {
namespace {

// Spreadsheet letters for a zero-based column, in base 26 with no zero digit: 0 gives A, 25 gives
// Z, 26 gives AA (n is 27, then 1) and 27 gives AB.
QString ColumnLetters(std::size_t column) {
  QString letters;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
  return letters;
}

}  // namespace

OpenidColumnDialog::OpenidColumnDialog(const std::vector<Text>& columns, QWidget* parent)
    : QDialog(parent), columns_(columns) {
  setObjectName(QStringLiteral(u"选择openid列"));
  setWindowTitle(QStringLiteral(u"导入名单"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* label =
      new QLabel(QStringLiteral(u"文件里没有名为 openid 的列。\n请选择存放粉丝 openid 的列："), this);
  label->setObjectName(QStringLiteral(u"标签_说明"));
  label->setWordWrap(true);
  layout->addWidget(label);
  列表_列 = new QListWidget(this);
  列表_列->setObjectName(QStringLiteral(u"列表_列"));
  for (std::size_t c = 0; c < columns_.size(); ++c)
    列表_列->addItem(ColumnLetters(c) + QStringLiteral(u" 列：") + ToQString(columns_[c]));
  layout->addWidget(列表_列);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  按钮_确定 = buttons->button(QDialogButtonBox::Ok);
  按钮_确定->setText(QStringLiteral(u"确定"));
  按钮_确定->setObjectName(QStringLiteral(u"按钮_确定"));
  // Enabled once currentRowChanged reports a row of 0 or more.
  按钮_确定->setEnabled(false);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(列表_列, &QListWidget::currentRowChanged, this,
          [this](int row) { 按钮_确定->setEnabled(row >= 0); });
  connect(列表_列, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  setMinimumWidth(320);
}

// nullopt when no row is current or the row lies past the names; otherwise the name at the row's
// position.
std::optional<Text> OpenidColumnDialog::Chosen() const {
  const int row = 列表_列->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= columns_.size()) return std::nullopt;
  return columns_[static_cast<std::size_t>(row)];
}

}  // namespace tplpush::app
