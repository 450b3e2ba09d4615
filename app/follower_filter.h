#pragma once
// Which followers the list shows: all of them, in roster order, until a
// filter is set; then those the filter accepts, in roster order. Without a
// filter every change passes straight through (appending a row costs the
// same as in the roster itself); with one, rows the roster gains are
// judged as they come, and a changed follower keeps its place until the
// filter is set again.
#include <QAbstractProxyModel>
#include <functional>
#include <optional>
#include <vector>

namespace tplpush::app {

class FollowerFilter : public QAbstractProxyModel {
  Q_OBJECT

 public:
  // Judges one row of the source model.
  using Accepts = std::function<bool(int sourceRow)>;

  explicit FollowerFilter(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* source) override;
  // An empty filter shows every row.
  void setFilter(Accepts accepts);
  bool filtering() const { return static_cast<bool>(accepts_); }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

 private:
  int sourceRow(int row) const;
  int shownRow(int sourceRow) const;  // -1 when not shown
  void rebuild();
  void onRowsAboutToBeInserted(int first, int last);
  void onRowsInserted(int first, int last);
  void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

  Accepts accepts_;
  // With a filter: shown row -> source row, and source row -> shown row or -1.
  std::vector<int> shown_;
  std::vector<int> placeOf_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tplpush::app
