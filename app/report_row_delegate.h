#pragma once
// Draws the follower list's cells: the style's own drawing, a row outcome's
// mark at the right of column 0, and a selected row like the others while
// the list lacks the focus. Also tells where a row's check box lies, measured
// exactly as the delegate's own click handling measures it.
#include <QStyledItemDelegate>

namespace tplpush::app {

class ReportRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QRect checkRect(QStyleOptionViewItem option, const QModelIndex& index) const;

  // The marks' font: the list's own, bold.
  static QFont MarkFont(QFont font);
  // The room column 0 keeps for a mark at its right, the gap before it
  // included, for the list's font.
  static int MarkRoom(const QFont& font, int margin);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace tplpush::app
