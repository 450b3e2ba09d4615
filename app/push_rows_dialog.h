#pragma once
// "查看全部…" of the push confirmation: every follower's message in a table,
// a row per follower and a column per field, the fields with a problem
// marked. Rows are composed only when the view asks for them, so ten
// thousand followers open at once.
#include <QAbstractTableModel>
#include <QDialog>
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "account/push_preview.h"

class QLabel;
class QTableView;

namespace tplpush::app {

class PushRowsModel : public QAbstractTableModel {
 public:
  // `count` rows; `fields` names the columns; `rowAt` composes a row.
  PushRowsModel(std::size_t count, const std::vector<account::PreviewField>& fields,
                std::function<account::CheckedRow(std::size_t)> rowAt, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The column of the problems of a row: its text says them all.
  int ProblemsColumn() const { return columnCount() - 1; }

 private:
  // 序号, openid, the fields, 跳转URL, 问题.
  static constexpr int kLeading = 2;
  const account::CheckedRow& Row(std::size_t row) const;

  std::size_t count_;
  QStringList headers_;
  std::function<account::CheckedRow(std::size_t)> rowAt_;
  // The rows composed last, newest first; the view asks for the same rows
  // again and again as it paints.
  mutable std::list<std::pair<std::size_t, account::CheckedRow>> recent_;
  mutable std::unordered_map<std::size_t, std::list<std::pair<std::size_t, account::CheckedRow>>::iterator>
      recentAt_;
};

class PushRowsDialog : public QDialog {
 public:
  PushRowsDialog(const account::PushConfirmation& confirmation, QWidget* parent);

  QTableView* 列表_消息 = nullptr;
  QLabel* 标签_消息数 = nullptr;

 private:
  PushRowsModel* model_ = nullptr;
};

}  // namespace tplpush::app
