#pragma once
// The rows behind the follower list: per row one text per column, a check
// state and, rarely, cell tooltips. Kept as plain values rather than one item
// object per cell, so that a hundred thousand rows stay small and quick to
// append.
//
// A row's outcome (outcome_look.h), taken from its result column, colours the
// whole row and is given to the view for column 0's mark.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <array>
#include <vector>

namespace tplpush::app {

class ReportRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 4;
  // The column a push writes each row's outcome into.
  static constexpr int kResultColumn = 3;
  // Column 0: the row's OutcomeKind, as an int.
  static constexpr int kOutcomeKindRole = Qt::UserRole + 1;

  struct ColumnLook {
    const char16_t* title;
    int width;
    Qt::Alignment alignment;
  };
  // Header text, designed width and alignment of each column.
  static const std::array<ColumnLook, kColumnCount>& Columns();

  explicit ReportRowsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Only the check state of column 0 can be set, as the view's check boxes do.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void clearRows();
  int appendRow();  // all cells empty, unchecked; returns its index
  bool hasCell(int row, int column) const;
  QString cellText(int row, int column) const;                 // "" when there is no such cell
  void setCellText(int row, int column, const QString& text);  // no such cell: nothing
  void setCellTip(int row, int column, const QString& tip);    // "" removes it
  int rowCheck(int row) const;                                 // 0 when there is no such row
  void setRowCheck(int row, bool checked);                     // no such row: nothing

 private:
  struct Row {
    std::array<QString, kColumnCount> cells;
    bool checked = false;
  };
  static quint64 TipKey(int row, int column) {
    return (static_cast<quint64>(row) << 8) | static_cast<quint64>(column);
  }

  std::vector<Row> rows_;
  QHash<quint64, QString> tips_;
};

}  // namespace tplpush::app
