/*
 * Paints each cell with the style's own drawing and then, for column 0 only, a bold outcome mark
 * in a fixed-width room at the cell's right, coloured by outcome unless the row is drawn selected.
 * MarkRoom sizes that room from the widest of the marked kinds, so every row's mark sits in the
 * same space that the list can reserve in column 0. The overridden initStyleOption drops the
 * selected state while the widget lacks focus; paint and checkRect both go through it, so they use
 * the same options.
 */
#include "app/report_row_delegate.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

#include "app/outcome_look.h"
#include "app/roster_model.h"

namespace tplpush::app {

namespace {

// Only these kinds have a mark; kNone is left out, so it plays no part in MarkRoom's widest width.
constexpr OutcomeKind kMarkedKinds[] = {OutcomeKind::kAccepted, OutcomeKind::kRefused, OutcomeKind::kNotSent,
                                        OutcomeKind::kNoReply};

// The style's horizontal focus-frame margin plus one pixel, taken from the option's widget's
// style, or the application's style when there is no widget.
int Margin(const QStyleOptionViewItem& option) {
  const QWidget* widget = option.widget;
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
}

}  // namespace

// The option is taken by value so initStyleOption can fill it for this index without touching the
// caller's copy.
QRect ReportRowDelegate::checkRect(QStyleOptionViewItem option, const QModelIndex& index) const {
  initStyleOption(&option, index);
  const QWidget* widget = option.widget;
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
}

QFont ReportRowDelegate::MarkFont(QFont font) {
  font.setWeight(QFont::Bold);
  return font;
}

// Widest bold advance among the marks plus the margin; for example, a widest mark of 14 px and a
// margin of 3 give 17.
int ReportRowDelegate::MarkRoom(const QFont& font, int margin) {
  const QFontMetrics metrics(MarkFont(font));
  int widest = 0;
  for (const OutcomeKind kind : kMarkedKinds)
    widest = std::max(widest, metrics.horizontalAdvance(OutcomeMark(kind)));
  return widest + margin;
}

void ReportRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // With the flag cleared, a selected row in an unfocused list paints like any other row.
  if (option->widget != nullptr && !option->widget->hasFocus()) option->state &= ~QStyle::State_Selected;
}

void ReportRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  if (index.column() != 0) return;
  const auto kind = static_cast<OutcomeKind>(index.data(RosterModel::kOutcomeKindRole).toInt());
  const QString mark = OutcomeMark(kind);
  if (mark.isEmpty()) return;
  QStyleOptionViewItem look = option;
  initStyleOption(&look, index);
  const bool selected = (look.state & QStyle::State_Selected) != 0;
  const int margin = Margin(look);
  // For a cell spanning x 0..99 with margin 3, the right edge moves to 96; with MarkRoom 17 the
  // left edge becomes 97 - 14 = 83, leaving exactly the widest mark's 14 px.
  QRect room = look.rect.adjusted(0, 0, -margin, 0);
  room.setLeft(room.right() + 1 - (MarkRoom(look.font, margin) - margin));
  // Font and pen are restored so the next cell's drawing is unaffected.
  painter->save();
  painter->setFont(MarkFont(look.font));
  // Selected rows use the palette's highlighted-text colour so the mark stays readable on the
  // highlight.
  painter->setPen(selected ? look.palette.color(QPalette::HighlightedText) : OutcomeMarkColour(kind));
  painter->drawText(room, Qt::AlignCenter, mark);
  painter->restore();
}

}  // namespace tplpush::app
