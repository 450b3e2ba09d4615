/*
 * A flat proxy that filters rows of the roster model. With no filter, rows map one to one and
 * source signals are forwarded. With a filter, rebuild lists the accepted source rows in shown_
 * and the reverse map in placeOf_, and rows appended later are judged in onRowsInserted. Source
 * resets and filter changes both rebuild inside a model reset, and columns always pass through
 * unchanged.
 */
#include "app/follower_filter.h"

#include <algorithm>
#include <utility>

namespace tplpush::app {

FollowerFilter::FollowerFilter(QObject* parent) : QAbstractProxyModel(parent) {}

void FollowerFilter::setSourceModel(QAbstractItemModel* source) {
  beginResetModel();
  // Connections to a previous source are dropped first, so its signals no longer reach this proxy.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  QAbstractProxyModel::setSourceModel(source);
  if (source != nullptr) {
    connections_ = {
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); }),
        connect(source, &QAbstractItemModel::modelReset, this,
                [this] {
                  // Rebuilt before endResetModel, so views re-read the counts from the new maps.
                  rebuild();
                  endResetModel();
                }),
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) { onRowsAboutToBeInserted(first, last); }),
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); }),
        connect(source, &QAbstractItemModel::dataChanged, this, &FollowerFilter::onDataChanged),
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged),
        // Columns pass straight through: a column of the source is the same column here.
        connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) { beginInsertColumns({}, first, last); }),
        connect(source, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); }),
        connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) { beginRemoveColumns({}, first, last); }),
        connect(source, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); }),
    };
  }
  // The whole proxy resets, because every row mapping may change with a new source.
  rebuild();
  endResetModel();
}

void FollowerFilter::setFilter(Accepts accepts) {
  beginResetModel();
  accepts_ = std::move(accepts);
  rebuild();
  endResetModel();
}

void FollowerFilter::rebuild() {
  shown_.clear();
  placeOf_.clear();
  // Both maps stay empty without a filter (rows then map one to one) or without a source.
  if (!accepts_ || sourceModel() == nullptr) return;
  const int n = sourceModel()->rowCount();
  placeOf_.assign(static_cast<std::size_t>(n), -1);
  for (int row = 0; row < n; ++row) {
    if (!accepts_(row)) continue;
    // For example, accepting source rows 1 and 3 of 4 gives shown_ {1, 3} and placeOf_ {-1, 0, -1,
    // 1}.
    placeOf_[static_cast<std::size_t>(row)] = static_cast<int>(shown_.size());
    shown_.push_back(row);
  }
}

int FollowerFilter::sourceRow(int row) const {
  if (!accepts_) return row;
  return row >= 0 && row < static_cast<int>(shown_.size()) ? shown_[static_cast<std::size_t>(row)] : -1;
}

int FollowerFilter::shownRow(int sourceRow) const {
  if (!accepts_) return sourceRow;
  return sourceRow >= 0 && sourceRow < static_cast<int>(placeOf_.size())
             ? placeOf_[static_cast<std::size_t>(sourceRow)]
             : -1;
}

// Rows are only ever appended to the roster, so new rows come at the end.
void FollowerFilter::onRowsAboutToBeInserted(int first, int last) {
  // With a filter, the insert is announced only in onRowsInserted, once the accepted rows are
  // known.
  if (!accepts_) beginInsertRows({}, first, last);
}

void FollowerFilter::onRowsInserted(int first, int last) {
  if (!accepts_) {
    endInsertRows();
    return;
  }
  // placeOf_ grows to cover the new source rows, each one -1 until it is accepted below.
  placeOf_.resize(static_cast<std::size_t>(last) + 1, -1);
  std::vector<int> accepted;
  for (int row = first; row <= last; ++row)
    if (accepts_(row)) accepted.push_back(row);
  // When none is accepted, the proxy's rows are unchanged, so no insert signals are sent.
  if (accepted.empty()) return;
  const int at = static_cast<int>(shown_.size());
  // Accepted rows go after every shown row: for example, 2 accepted with 5 shown become rows 5 and
  // 6.
  beginInsertRows({}, at, at + static_cast<int>(accepted.size()) - 1);
  for (const int row : accepted) {
    placeOf_[static_cast<std::size_t>(row)] = static_cast<int>(shown_.size());
    shown_.push_back(row);
  }
  endInsertRows();
}

void FollowerFilter::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
  if (!accepts_) {
    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
    return;
  }
  // Changed source rows may map to scattered shown rows, so one signal spans the lowest to the
  // highest. For example, source rows 2 to 6 shown at 1 and 3 give rows 1 to 3.
  int low = -1;
  int high = -1;
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    const int shown = shownRow(row);
    if (shown < 0) continue;
    low = low < 0 ? shown : std::min(low, shown);
    high = std::max(high, shown);
  }
  // No signal is sent when none of the changed rows is shown.
  if (low >= 0) emit dataChanged(index(low, topLeft.column()), index(high, bottomRight.column()), roles);
}

QModelIndex FollowerFilter::index(int row, int column, const QModelIndex& parent) const {
  // Flat model: only top-level indexes within the current counts are valid.
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column);
}

QModelIndex FollowerFilter::parent(const QModelIndex&) const { return {}; }

int FollowerFilter::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || sourceModel() == nullptr) return 0;
  return accepts_ ? static_cast<int>(shown_.size()) : sourceModel()->rowCount();
}

int FollowerFilter::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || sourceModel() == nullptr) return 0;
  return sourceModel()->columnCount();
}

QModelIndex FollowerFilter::mapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid() || sourceModel() == nullptr) return {};
  const int row = sourceRow(proxyIndex.row());
  // A hidden or out-of-range row maps to an invalid index.
  return row < 0 ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex FollowerFilter::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid()) return {};
  const int row = shownRow(sourceIndex.row());
  return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

}  // namespace tplpush::app
