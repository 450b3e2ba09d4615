/*
 * Holds the rows as plain values, each a fixed array of column texts plus a check flag, with the
 * rare tooltips in a hash keyed by row and column. data answers each role from these, recomputing
 * background colour and outcome kind from the result column's text on every call. setCellText and
 * setRowCheck skip unchanged values and emit dataChanged only for the roles the change touches,
 * while appendRow and clearRows wrap their changes in the insert and remove notifications.
 * setCellTip updates the hash without emitting anything.
 */
#include "app/report_rows_model.h"

#include "app/outcome_look.h"

namespace tplpush::app {

// Built once, on the first call.
const std::array<ReportRowsModel::ColumnLook, ReportRowsModel::kColumnCount>& ReportRowsModel::Columns() {
  static const std::array<ColumnLook, kColumnCount> columns = {{
      {u"序号", 50, Qt::AlignLeft | Qt::AlignVCenter},
      {u"openid", 200, Qt::AlignLeft | Qt::AlignVCenter},
      {u"备注", 150, Qt::AlignCenter},
      {u"推送结果", 80, Qt::AlignCenter},
  }};
  return columns;
}

ReportRowsModel::ReportRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReportRowsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

bool ReportRowsModel::hasCell(int row, int column) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) && column >= 0 && column < kColumnCount;
}

QVariant ReportRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !hasCell(index.row(), index.column())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.cells[static_cast<std::size_t>(index.column())];
    case Qt::TextAlignmentRole:
      return static_cast<int>(Columns()[static_cast<std::size_t>(index.column())].alignment);
    case Qt::CheckStateRole:
      // Only column 0 answers with a check state, so only it shows a check box.
      if (index.column() != 0) return {};
      return static_cast<int>(row.checked ? Qt::Checked : Qt::Unchecked);
    case Qt::BackgroundRole: {
      // An invalid colour becomes an empty QVariant, leaving the view's own background.
      const QColor colour = OutcomeBackground(OutcomeKindOf(row.cells[kResultColumn]));
      return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case kOutcomeKindRole:
      if (index.column() != 0) return {};
      return static_cast<int>(OutcomeKindOf(row.cells[kResultColumn]));
    case Qt::ToolTipRole: {
      // TipKey puts the row above the low 8 bits and the column in them: row 5, column 2 gives 5 *
      // 256 + 2 = 1282.
      const auto tip = tips_.constFind(TipKey(index.row(), index.column()));
      return tip == tips_.constEnd() ? QVariant() : QVariant(*tip);
    }
    default:
      return {};
  }
}

bool ReportRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Anything but column 0's check state is refused with false.
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || !hasCell(index.row(), 0)) {
    return false;
  }
  // Only Qt::Checked ticks the row; a partial state counts as unchecked.
  setRowCheck(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags ReportRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant ReportRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  const ColumnLook& look = Columns()[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return QString::fromUtf16(look.title);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(look.alignment);
  return {};
}

void ReportRowsModel::clearRows() {
  // Returning on no rows avoids a remove range ending at -1.
  if (rows_.empty()) return;
  beginRemoveRows({}, 0, static_cast<int>(rows_.size()) - 1);
  rows_.clear();
  // The vector's memory is released too, and the tips go with the rows because their keys name row
  // numbers.
  rows_.shrink_to_fit();
  tips_.clear();
  endRemoveRows();
}

int ReportRowsModel::appendRow() {
  const int row = static_cast<int>(rows_.size());
  beginInsertRows({}, row, row);
  rows_.emplace_back();
  endInsertRows();
  return row;
}

QString ReportRowsModel::cellText(int row, int column) const {
  return hasCell(row, column) ? rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)]
                              : QString();
}

void ReportRowsModel::setCellText(int row, int column, const QString& text) {
  if (!hasCell(row, column)) return;
  QString& cell = rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
  // An unchanged text emits nothing.
  if (cell == text) return;
  cell = text;
  // The result text decides every cell's background and column 0's mark, so the whole row is
  // reported, not just this cell.
  if (column == kResultColumn) {
    // The outcome colours the whole row and marks its number.
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1),
                     {Qt::DisplayRole, Qt::BackgroundRole, kOutcomeKindRole});
    return;
  }
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void ReportRowsModel::setCellTip(int row, int column, const QString& tip) {
  if (!hasCell(row, column)) return;
  // No signal: the tip is only read when the view next asks for ToolTipRole.
  if (tip.isEmpty()) {
    tips_.remove(TipKey(row, column));
  } else {
    tips_.insert(TipKey(row, column), tip);
  }
}

int ReportRowsModel::rowCheck(int row) const {
  // Parsed as (hasCell && checked) ? 1 : 0, so a missing row reads as 0.
  return hasCell(row, 0) && rows_[static_cast<std::size_t>(row)].checked ? 1 : 0;
}

void ReportRowsModel::setRowCheck(int row, bool checked) {
  if (!hasCell(row, 0)) return;
  bool& state = rows_[static_cast<std::size_t>(row)].checked;
  // An unchanged state emits nothing.
  if (state == checked) return;
  state = checked;
  const QModelIndex changed = index(row, 0);
  emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

}  // namespace tplpush::app
