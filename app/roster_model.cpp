/*
 * Presents an account::Roster as a table, registering itself as the roster's observer for its
 * lifetime and turning the roster's reset, append and change callbacks into the model's reset,
 * row-insert and dataChanged notifications. Columns are the four designed ones, then one per
 * roster value, then a tags column that exists only while tag names are set; columns_ holds that
 * count. Cell texts are read from the follower on each call, except a written row number kept in
 * numbers_ and tooltips kept in tips_. setCellText emits dataChanged itself only for column 0;
 * other columns go to the roster's setters and rely on what the roster reports back through the
 * observer callbacks.
 */
#include "app/roster_model.h"

#include <QColor>
#include <utility>

#include "app/outcome_look.h"
#include "app/qt_text.h"

namespace tplpush::app {
namespace {

Text ToProgram(const QString& text) { return ToText(text); }

OutcomeKind KindOf(const account::Follower& f) {
  // No outcome, or one with empty text, counts as no outcome: kNone.
  if (!f.outcome || f.outcome->text.empty()) return OutcomeKind::kNone;
  switch (f.outcome->kind) {
    case account::PushOutcomeKind::kAccepted:
      return OutcomeKind::kAccepted;
    case account::PushOutcomeKind::kRefused:
      return OutcomeKind::kRefused;
    case account::PushOutcomeKind::kNotSent:
      return OutcomeKind::kNotSent;
    case account::PushOutcomeKind::kNoReply:
      return OutcomeKind::kNoReply;
  }
  // A kind value outside the listed cases falls back to refused.
  return OutcomeKind::kRefused;
}

// The kind of an outcome written as a cell text, read as the list reads it.
account::PushOutcomeKind KindWritten(const QString& text) {
  // Only ever called with non-empty text, so text the list reads as no outcome still counts as
  // refused.
  switch (OutcomeKindOf(text)) {
    case OutcomeKind::kAccepted:
      return account::PushOutcomeKind::kAccepted;
    case OutcomeKind::kNotSent:
      return account::PushOutcomeKind::kNotSent;
    case OutcomeKind::kNoReply:
      return account::PushOutcomeKind::kNoReply;
    case OutcomeKind::kNone:
    case OutcomeKind::kRefused:
      break;
  }
  return account::PushOutcomeKind::kRefused;
}

}  // namespace

const std::array<RosterModel::ColumnLook, RosterModel::kDesignedColumns>& RosterModel::Columns() {
  static const std::array<ColumnLook, kDesignedColumns> columns = {{
      {u"序号", 50, Qt::AlignLeft | Qt::AlignVCenter},
      {u"openid", 200, Qt::AlignLeft | Qt::AlignVCenter},
      {u"备注", 150, Qt::AlignCenter},
      {u"推送结果", 80, Qt::AlignCenter},
  }};
  return columns;
}

// The observer is set here and cleared in the destructor, so the roster never calls back into a
// destroyed model.
RosterModel::RosterModel(QObject* parent) : QAbstractTableModel(parent) { roster_.SetObserver(this); }

RosterModel::~RosterModel() { roster_.SetObserver(nullptr); }

int RosterModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(roster_.size());
}

int RosterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

bool RosterModel::hasCell(int row, int column) const {
  return row >= 0 && row < static_cast<int>(roster_.size()) && column >= 0 && column < columns_;
}

QString RosterModel::cellText(int row, int column) const {
  if (!hasCell(row, column)) return {};
  const account::Follower& f = roster_.at(static_cast<std::size_t>(row));
  switch (column) {
    case kNumberColumn: {
      const auto written = numbers_.constFind(row);
      // Without a written number, rows count from one: row 0 shows "1".
      return written != numbers_.constEnd() ? *written : QString::number(row + 1);
    }
    case kOpenidColumn:
      return ToQString(f.openid);
    case kRemarkColumn:
      return f.remark ? ToQString(*f.remark) : QString();
    case kOutcomeColumn:
      return f.outcome ? ToQString(f.outcome->text) : QString();
    default:
      // Past the designed columns, the tags column shows names; any other column reads roster
      // value column - kDesignedColumns, so column 5 reads value 1.
      if (column == tagsColumn()) return tagsText(f);
      return ToQString(f.values[static_cast<std::size_t>(column - kDesignedColumns)]);
  }
}

QString RosterModel::tagsText(const account::Follower& follower) const {
  QString names;
  for (const long id : follower.tagIds) {
    // The separator goes between names only, never before the first.
    if (!names.isEmpty()) names += QStringLiteral(u"、");
    const auto name = tagNames_.constFind(id);
    // A tag id with no known name shows as its number.
    names += name == tagNames_.constEnd() ? QString::number(id) : *name;
  }
  return names;
}

void RosterModel::setTagNames(QHash<long, QString> names) {
  const bool had = !tagNames_.isEmpty();
  const bool has = !names.isEmpty();
  const int column = valueEnd();
  // The column is inserted or removed only when tag names appear or vanish, and begin comes before
  // the names are replaced.
  if (has && !had) beginInsertColumns({}, column, column);
  if (had && !has) beginRemoveColumns({}, column, column);
  tagNames_ = std::move(names);
  if (has != had) {
    // columns_ must be updated between begin and end so views see the new count when the change
    // completes.
    columns_ = valueEnd() + (has ? 1 : 0);
    if (has)
      endInsertColumns();
    else
      endRemoveColumns();
    return;
  }
  // Names replaced while the column stays: the whole column is reported changed; with no followers
  // there is nothing to report.
  if (has && !roster_.empty()) {
    emit dataChanged(index(0, column), index(static_cast<int>(roster_.size()) - 1, column),
                     {Qt::DisplayRole});
  }
}

QVariant RosterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !hasCell(index.row(), index.column())) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return cellText(index.row(), column);
    case Qt::TextAlignmentRole:
      // Value and tags columns are left-aligned and vertically centred.
      return static_cast<int>(column < kDesignedColumns
                                  ? Columns()[static_cast<std::size_t>(column)].alignment
                                  : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole:
      if (column != kNumberColumn) return {};
      return static_cast<int>(roster_.at(static_cast<std::size_t>(index.row())).ticked ? Qt::Checked
                                                                                       : Qt::Unchecked);
    case Qt::BackgroundRole: {
      const QColor colour = OutcomeBackground(KindOf(roster_.at(static_cast<std::size_t>(index.row()))));
      return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case kOutcomeKindRole:
      if (column != kNumberColumn) return {};
      return static_cast<int>(KindOf(roster_.at(static_cast<std::size_t>(index.row()))));
    case Qt::ToolTipRole: {
      // The outcome column's tip lives in the follower's outcome; every other column's tip lives
      // in tips_.
      if (column == kOutcomeColumn) {
        const auto& outcome = roster_.at(static_cast<std::size_t>(index.row())).outcome;
        return outcome && !outcome->tip.empty() ? QVariant(ToQString(outcome->tip)) : QVariant();
      }
      const auto tip = tips_.constFind(CellKey(index.row(), column));
      return tip == tips_.constEnd() ? QVariant() : QVariant(*tip);
    }
    default:
      return {};
  }
}

bool RosterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kNumberColumn ||
      !hasCell(index.row(), 0)) {
    return false;
  }
  // Only Qt::Checked ticks; a partial state unticks.
  roster_.SetTicked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags RosterModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kNumberColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant RosterModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
  if (section >= kDesignedColumns) {
    if (role == Qt::DisplayRole)
      return section == tagsColumn()
                 ? QStringLiteral(u"标签")
                 : ToQString(roster_.ValueNames()[static_cast<std::size_t>(section - kDesignedColumns)]);
    if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
    return {};
  }
  const ColumnLook& look = Columns()[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return QString::fromUtf16(look.title);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(look.alignment);
  return {};
}

void RosterModel::setCellText(int row, int column, const QString& text) {
  // Comparing with cellText means a row number equal to the shown default is not stored.
  if (!hasCell(row, column) || cellText(row, column) == text) return;
  const auto index = static_cast<std::size_t>(row);
  switch (column) {
    case kNumberColumn: {
      // The written number stays in the model, not the roster, so the model must report it itself.
      numbers_.insert(row, text);
      const QModelIndex changed = this->index(row, column);
      emit dataChanged(changed, changed, {Qt::DisplayRole});
      return;
    }
    case kOpenidColumn:
      return roster_.SetOpenid(index, ToProgram(text));
    case kRemarkColumn:
      // An empty remark is stored as no remark, which reads back as "" too.
      return roster_.SetRemark(index, text.isEmpty() ? std::nullopt : std::optional<Text>(ToProgram(text)));
    case kOutcomeColumn: {
      // Empty text removes the whole outcome, its tip included.
      if (text.isEmpty()) return roster_.ClearOutcome(index);
      const auto& outcome = roster_.at(index).outcome;
      // Keeps any existing tip and rederives the kind from the new text.
      account::FollowerOutcome changed = outcome ? *outcome : account::FollowerOutcome{};
      changed.text = ToProgram(text);
      changed.kind = KindWritten(text);
      return roster_.SetOutcome(index, std::move(changed));
    }
    default:
      if (column == tagsColumn()) return;  // the tags are the roster's, by id
      return roster_.SetValue(index, static_cast<std::size_t>(column - kDesignedColumns), ToProgram(text));
  }
}

void RosterModel::setCellTip(int row, int column, const QString& tip) {
  if (!hasCell(row, column)) return;
  if (column == kOutcomeColumn) {
    const auto index = static_cast<std::size_t>(row);
    const auto& outcome = roster_.at(index).outcome;
    // No outcome and an empty tip: nothing to store. A non-empty tip with no outcome creates one
    // with empty text, which KindOf still treats as kNone.
    if (!outcome && tip.isEmpty()) return;
    account::FollowerOutcome changed = outcome ? *outcome : account::FollowerOutcome{};
    changed.tip = ToProgram(tip);
    return roster_.SetOutcome(index, std::move(changed));
  }
  if (tip.isEmpty()) {
    tips_.remove(CellKey(row, column));
  } else {
    tips_.insert(CellKey(row, column), tip);
  }
}

void RosterModel::RosterAboutToReset() { beginResetModel(); }

void RosterModel::RosterReset() {
  // The column count is recomputed and the per-row numbers and tips dropped, since their row keys
  // no longer apply after a reset.
  columns_ = valueEnd() + (tagNames_.isEmpty() ? 0 : 1);
  numbers_.clear();
  numbers_.squeeze();
  tips_.clear();
  tips_.squeeze();
  endResetModel();
}

void RosterModel::FollowersAboutToAppend(std::size_t first, std::size_t count) {
  // Appending 3 followers at 10 announces rows 10..12.
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
}

void RosterModel::FollowersAppended(std::size_t, std::size_t) { endInsertRows(); }

void RosterModel::FollowersChanged(std::size_t first, std::size_t count) {
  // Nothing to report for zero followers; otherwise rows first..first+count-1 are reported across
  // every column.
  if (count == 0) return;
  emit dataChanged(index(static_cast<int>(first), 0),
                   index(static_cast<int>(first + count) - 1, columns_ - 1));
}

}  // namespace tplpush::app
