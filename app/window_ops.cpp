/*
 * Wrappers that let handlers drive Qt widgets with program Text, converting through ToQString and
 * ToText. Most pass straight through to one widget call. The caption setters, page selection and
 * combo selection size or clamp first, and the list functions forward to ReportListView.
 */
#include "app/window_ops.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

#include "app/balloon.h"
#include "app/qt_text.h"
#include "app/report_list_view.h"

namespace tplpush::app {

Text ReadEdit(const QLineEdit* edit) { return ToText(edit->text()); }

void WriteEdit(QLineEdit* edit, const Text& text) { edit->setText(ToQString(text)); }

Text ReadEdit(const QPlainTextEdit* edit) { return ToText(edit->toPlainText()); }

void WriteEdit(QPlainTextEdit* edit, const Text& text) { edit->setPlainText(ToQString(text)); }

void SetCaption(QLabel* label, const Text& text) { label->setText(ToQString(text)); }

void SetPlaceholder(QPlainTextEdit* edit, const Text& text) { edit->setPlaceholderText(ToQString(text)); }

void SetToolTip(QWidget* widget, const Text& text) { widget->setToolTip(ToQString(text)); }
// The gap to next is measured before resizing and kept: a label at x 10 with width 50 and next at
// x 70 gives a gap of 10, and a needed width of 80 moves next to x 100.
void SetCaptionFitting(QLabel* label, QLabel* next, const Text& text) {
  const QString caption = ToQString(text);
  label->setText(caption);
  const QRect before = label->geometry();
  const int gap = next->x() - (before.x() + before.width());
  // Text advance plus both margins plus 2 pixels of slack.
  const int needed = label->fontMetrics().horizontalAdvance(caption) + 2 * label->margin() + 2;
  const int width = std::max(label->minimumWidth(), needed);
  // The width is max(minimumWidth, needed), so a shorter caption can also narrow the label down to
  // its minimum width; an unchanged width moves nothing.
  if (width == before.width()) return;
  label->resize(width, before.height());
  next->move(before.x() + width + gap, next->y());
}

void SetCaptionWidening(QLabel* label, const Text& text) {
  const QString caption = ToQString(text);
  label->setText(caption);
  const int needed = label->fontMetrics().horizontalAdvance(caption) + 2 * label->margin() + 2;
  const QWidget* parent = label->parentWidget();
  // Without a parent there is no right edge, so the whole needed width is allowed; the 2 keeps a
  // margin from the parent's edge.
  const int room = parent != nullptr ? parent->width() - label->x() - 2 : needed;
  // Never narrows: width 120, needed 200 and room 150 give 150; needed 90 keeps 120.
  const int width = std::max(label->width(), std::min(needed, room));
  if (width != label->width()) label->resize(width, label->height());
}

void SetEditHint(QLineEdit* edit, const Text& hint) {
  const QString text = ToQString(hint);
  edit->setPlaceholderText(text);
  edit->setToolTip(text);
}

void SetEnabled(QWidget* widget, bool enabled) { widget->setEnabled(enabled); }

void SetButtonVisible(QPushButton* button, bool visible) { button->setVisible(visible); }

bool IsChecked(const QCheckBox* box) { return box->isChecked(); }

void SetCurrentPage(QTabWidget* tabs, int index) {
  // An empty tab widget has no valid index, and std::clamp needs hi >= lo, which count - 1 = -1
  // would not satisfy.
  if (tabs->count() == 0) return;
  tabs->setCurrentIndex(std::clamp(index, 0, tabs->count() - 1));
}

// The combo box selects the first item added to an empty list by itself;
// appending never changes the selection here.
void ComboAppend(QComboBox* combo, const Text& text) {
  // Read before adding because addItem on an empty combo makes item 0 current.
  const int selected = combo->currentIndex();
  combo->addItem(ToQString(text));
  if (selected == -1) combo->setCurrentIndex(-1);
}

void ComboClear(QComboBox* combo) { combo->clear(); }

Text ComboItemText(const QComboBox* combo, int index) {
  if (index < 0 || index >= combo->count()) return {};
  return ToText(combo->itemText(index));
}

int ComboCurrent(const QComboBox* combo) { return combo->currentIndex(); }

void ComboSelect(QComboBox* combo, int index) {
  if (combo->count() == 0) return;
  // A negative index clears the selection to -1; an index past the end picks the last item, so 9
  // with 4 items gives 3.
  combo->setCurrentIndex(index < 0 ? -1 : std::min(index, combo->count() - 1));
}

void ListClear(ReportListView* list) { list->clearRows(); }

int ListAppendRow(ReportListView* list) { return list->appendRow(); }

int ListRowCount(const ReportListView* list) { return list->rowCount(); }

Text ListCell(const ReportListView* list, int row, int column) { return ToText(list->cellText(row, column)); }

void ListSetCell(ReportListView* list, int row, int column, const Text& text) {
  list->setCellText(row, column, ToQString(text));
}

void ListSetCellTip(ReportListView* list, int row, int column, const Text& text) {
  list->setCellTip(row, column, ToQString(text));
}

int ListCheck(const ReportListView* list, int row) { return list->rowCheck(row); }

void ListSetCheck(ReportListView* list, int row, int state) { list->setRowCheck(row, state); }

int ListCurrentRow(const ReportListView* list) { return list->selectedRow(); }

void ShowBalloon(QWidget* at, const Text& text) { Balloon::ShowAt(at, ToQString(text)); }

void RepaintNow(QWidget* widget) { widget->repaint(); }

}  // namespace tplpush::app
