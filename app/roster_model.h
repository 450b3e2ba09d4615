#pragma once
// The follower list's rows: a table over the account's roster, one row per
// follower in roster order. Columns: 序号 (the follower's place, from 1),
// openid, 备注, 推送结果, then one per value the roster's followers carry
// (named as the roster names them), then 标签 (each follower's tags by name)
// while the account's tags are known. The model owns the roster and follows
// every change made to it, whoever makes it.
//
// Cells can also be written as texts, as the window operations do: the
// openid, the remark, the outcome's text and tip and the values go into the
// follower's record (an empty remark or outcome text: none); a number written
// by hand is shown in place of the follower's place. A tooltip can be set on
// any other cell too.
//
// A row's outcome colours the whole row and is given to the view for column
// 0's mark: the kind the push recorded, or for an outcome text written by
// hand, the kind outcome_look.h reads from it.
#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <array>

#include "account/roster.h"

namespace tplpush::app {

class RosterModel : public QAbstractTableModel, private account::RosterObserver {
  Q_OBJECT

 public:
  // The designed columns; value columns follow them.
  static constexpr int kNumberColumn = 0;
  static constexpr int kOpenidColumn = 1;
  static constexpr int kRemarkColumn = 2;
  static constexpr int kOutcomeColumn = 3;
  static constexpr int kDesignedColumns = 4;
  // Column 0: the row's OutcomeKind (outcome_look.h), as an int. The outcome
  // also colours the whole row.
  static constexpr int kOutcomeKindRole = Qt::UserRole + 1;
  static constexpr int kValueColumnWidth = 100;

  struct ColumnLook {
    const char16_t* title;
    int width;
    Qt::Alignment alignment;
  };
  // Header text, designed width and alignment of each designed column.
  static const std::array<ColumnLook, kDesignedColumns>& Columns();

  explicit RosterModel(QObject* parent = nullptr);
  ~RosterModel() override;

  account::Roster& roster() { return roster_; }
  const account::Roster& roster() const { return roster_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Only the check state of column 0 can be set, as the view's check boxes do.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The account's tags by id; with none the 标签 column goes away.
  void setTagNames(QHash<long, QString> names);
  // The 标签 column, -1 while there is none.
  int tagsColumn() const { return tagNames_.isEmpty() ? -1 : valueEnd(); }

  bool hasCell(int row, int column) const;
  QString cellText(int row, int column) const;                 // "" when there is no such cell
  void setCellText(int row, int column, const QString& text);  // no such cell: nothing
  void setCellTip(int row, int column, const QString& tip);    // "" removes it

 private:
  void RosterAboutToReset() override;
  void RosterReset() override;
  void FollowersAboutToAppend(std::size_t first, std::size_t count) override;
  void FollowersAppended(std::size_t first, std::size_t count) override;
  void FollowersChanged(std::size_t first, std::size_t count) override;

  int valueEnd() const { return kDesignedColumns + static_cast<int>(roster_.ValueNames().size()); }
  QString tagsText(const account::Follower& follower) const;

  static quint64 CellKey(int row, int column) {
    return (static_cast<quint64>(row) << 16) | static_cast<quint64>(column);
  }

  account::Roster roster_;
  int columns_ = kDesignedColumns;
  // Numbers written by hand, by row; tips of cells the records do not give.
  QHash<int, QString> numbers_;
  QHash<quint64, QString> tips_;
  QHash<long, QString> tagNames_;
};

}  // namespace tplpush::app
