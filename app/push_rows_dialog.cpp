/*
 * Builds the table behind "查看全部…". PushRowsModel serves a fixed number of rows and composes each
 * one through the rowAt callback only when the view asks for it, keeping the latest 512 in a
 * most-recently-used list. PushRowsDialog puts a count line above a QTableView over that model and
 * takes the count, fields and rowAt from the confirmation. Columns run 序号, openid, one per preview
 * field, 跳转URL, then 问题. A row's problems are indexed like its fields, with the link's problem
 * right after them, and that is how data() finds the problem of a cell.
 */
#include "app/push_rows_dialog.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt_text.h"

namespace tplpush::app {
namespace {

// How many composed rows are kept for the view's next paint.
constexpr std::size_t kRecentRows = 512;

// Joins the row's non-empty problems with a full-width semicolon. Empty entries stand for fields
// without a problem and are skipped, so a row with no problems gives an empty string.
QString ProblemsText(const account::CheckedRow& row) {
  QStringList said;
  for (const Text& problem : row.problems)
    if (!problem.empty()) said << ToQString(problem);
  return said.join(QStringLiteral(u"；"));
}

}  // namespace

// Headers are fixed here, so columnCount stays the same for the model's life. A field labelled 金额
// with key amount, for example, is headed "金额（amount）".
PushRowsModel::PushRowsModel(std::size_t count, const std::vector<account::PreviewField>& fields,
                             std::function<account::CheckedRow(std::size_t)> rowAt, QObject* parent)
    : QAbstractTableModel(parent), count_(count), rowAt_(std::move(rowAt)) {
  headers_ << QStringLiteral(u"序号") << QStringLiteral(u"openid");
  for (const account::PreviewField& field : fields)
    headers_ << QStringLiteral(u"%1（%2）").arg(ToQString(field.label), ToQString(field.key));
  headers_ << QStringLiteral(u"跳转URL") << QStringLiteral(u"问题");
}

// Only the root has rows, as a flat table model requires; any valid parent gets zero, and the same
// holds for columns below.
int PushRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(count_);
}

int PushRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

// Returns a reference into recent_. On a hit, splice moves the entry to the front without
// invalidating any list iterator, so every recentAt_ entry stays valid. On a miss, the row is
// composed, put in front and indexed, and the reference lasts only until the entry is evicted.
const account::CheckedRow& PushRowsModel::Row(std::size_t row) const {
  if (const auto it = recentAt_.find(row); it != recentAt_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->second;
  }
  recent_.emplace_front(row, rowAt_(row));
  recentAt_[row] = recent_.begin();
  // Evicting after the insert means pop_back can never drop the row that is about to be returned,
  // since that row is at the front.
  if (recent_.size() > kRecentRows) {
    recentAt_.erase(recent_.back().first);
    recent_.pop_back();
  }
  return recent_.front().second;
}

// Answers only the four roles the view paints with; other roles and out-of-range indexes give an
// empty QVariant.
QVariant PushRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= count_) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::BackgroundRole &&
      role != Qt::ForegroundRole)
    return {};
  const account::CheckedRow& row = Row(static_cast<std::size_t>(index.row()));
  const int column = index.column();
  const int fields = static_cast<int>(row.fields.size());
  // The problem of the cell: a field's or the link's.
  Text problem;
  // Field columns and the link column map straight onto row.problems by position, and a shorter
  // problems vector leaves the cell without one. With 2 fields, columns 2 and 3 take problems[0]
  // and [1], column 4 (跳转URL) takes problems[2], and column 5 (问题) takes none.
  if (column >= kLeading && column <= kLeading + fields) {
    const auto at = static_cast<std::size_t>(column - kLeading);
    if (at < row.problems.size()) problem = row.problems[at];
  }
  // Decides the red text of the leading columns and the tooltip of the 问题 column, even for cells
  // that have no problem of their own.
  const bool rowHasProblem =
      std::any_of(row.problems.begin(), row.problems.end(), [](const Text& p) { return !p.empty(); });
  switch (role) {
    case Qt::DisplayRole:
      if (column == 0) return static_cast<qulonglong>(row.number);
      if (column == 1) return ToQString(row.openid);
      // Reached only for columns from kLeading on, so the index into row.fields is never negative.
      if (column < kLeading + fields)
        return ToQString(row.fields[static_cast<std::size_t>(column - kLeading)].value);
      if (column == kLeading + fields) return ToQString(row.url);
      // Any column past the link column is the 问题 column.
      return ProblemsText(row);
    case Qt::ToolTipRole:
      if (!problem.empty()) return ToQString(problem);
      if (column == ProblemsColumn() && rowHasProblem) return ProblemsText(row);
      return {};
    case Qt::BackgroundRole:
      // Only a cell with its own problem gets the light red background.
      if (!problem.empty()) return QBrush(QColor(0xff, 0xd6, 0xd6));
      return {};
    case Qt::ForegroundRole:
      // The 问题 column is always drawn in dark red; 序号 and openid are drawn in dark red only when
      // some problem of the row is non-empty.
      if (column == ProblemsColumn() || (column < kLeading && rowHasProblem))
        return QBrush(QColor(0xc0, 0, 0));
      return {};
  }
  return {};
}

// Only horizontal display headers are answered; the dialog hides the vertical header.
QVariant PushRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
    return {};
  return headers_[section];
}

PushRowsDialog::PushRowsDialog(const account::PushConfirmation& c, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral(u"全部消息"));
  setWindowTitle(QStringLiteral(u"全部消息"));
  auto* layout = new QVBoxLayout(this);
  // Both counts are shown grouped by account::GroupedNumber, and the clause about rows marked in
  // red is added only when held is above zero.
  QString counted = QStringLiteral(u"共 %1 条消息").arg(ToQString(account::GroupedNumber(c.count)));
  if (c.held > 0)
    counted += QStringLiteral(u"，其中 %1 条有问题（标红）").arg(ToQString(account::GroupedNumber(c.held)));
  标签_消息数 = new QLabel(counted, this);
  标签_消息数->setObjectName(QStringLiteral(u"标签_消息数"));
  layout->addWidget(标签_消息数);

  model_ = new PushRowsModel(c.count, c.fields, c.rowAt, this);
  列表_消息 = new QTableView(this);
  列表_消息->setObjectName(QStringLiteral(u"列表_消息"));
  列表_消息->setModel(model_);
  列表_消息->setWordWrap(false);
  列表_消息->setSelectionBehavior(QAbstractItemView::SelectRows);
  列表_消息->setEditTriggers(QAbstractItemView::NoEditTriggers);
  列表_消息->verticalHeader()->hide();
  // Rows of one height, sized without composing every row.
  列表_消息->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  列表_消息->verticalHeader()->setDefaultSectionSize(列表_消息->fontMetrics().height() + 6);
  列表_消息->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  列表_消息->horizontalHeader()->setStretchLastSection(true);
  列表_消息->setColumnWidth(0, 56);
  列表_消息->setColumnWidth(1, 220);
  // Field and link columns start at 150 pixels; the 问题 column is last and stretches to fill the
  // rest.
  for (int column = 2; column < model_->ProblemsColumn(); ++column) 列表_消息->setColumnWidth(column, 150);
  layout->addWidget(列表_消息);
  resize(900, 520);
}

}  // namespace tplpush::app
