#pragma once
// The window operations the handlers use. Texts in and out are program text
// (GB18030). Changes made through these never raise the user events of the
// controls (clicks, picks, row changes, check toggles).
#include "text/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tplpush::app {

class ReportListView;

// Edit boxes.
Text ReadEdit(const QLineEdit* edit);
void WriteEdit(QLineEdit* edit, const Text& text);
Text ReadEdit(const QPlainTextEdit* edit);
void WriteEdit(QPlainTextEdit* edit, const Text& text);

void SetCaption(QLabel* label, const Text& text);
// The grey text an empty box shows in place of its contents; never part of
// what ReadEdit gives. "" removes it.
void SetPlaceholder(QPlainTextEdit* edit, const Text& text);
// The text shown when the mouse rests on the control; "" removes it.
void SetToolTip(QWidget* widget, const Text& text);
// Sets the caption and widens `label` to show it whole (never narrower than
// its minimum width), moving `next` so that the gap between them stays.
void SetCaptionFitting(QLabel* label, QLabel* next, const Text& text);
// Sets the caption and widens `label` to show it whole, as far as the right
// edge of its parent; it never gets narrower, and nothing else moves.
void SetCaptionWidening(QLabel* label, const Text& text);
// A grey hint shown while the box is empty, also its tooltip.
void SetEditHint(QLineEdit* edit, const Text& hint);
void SetEnabled(QWidget* widget, bool enabled);
void SetButtonVisible(QPushButton* button, bool visible);
bool IsChecked(const QCheckBox* box);

// A larger index shows the last page, a negative one page 0.
void SetCurrentPage(QTabWidget* tabs, int index);

// Combo box. ComboItemText gives "" when there is no such item; ComboCurrent
// -1 when nothing is selected. ComboSelect takes an index past the end as the
// last item, selects nothing when there are no items and clears the selection
// for a negative index. None of them raises the "item picked" event.
void ComboAppend(QComboBox* combo, const Text& text);
void ComboClear(QComboBox* combo);
Text ComboItemText(const QComboBox* combo, int index);
int ComboCurrent(const QComboBox* combo);
void ComboSelect(QComboBox* combo, int index);

// List view; rows and columns count from 0.
void ListClear(ReportListView* list);
int ListAppendRow(ReportListView* list);  // all cells empty; returns its index
int ListRowCount(const ReportListView* list);
Text ListCell(const ReportListView* list, int row, int column);                 // "" when missing
void ListSetCell(ReportListView* list, int row, int column, const Text& text);  // missing: nothing
// The tooltip of one cell; "" removes it. Missing cell: nothing.
void ListSetCellTip(ReportListView* list, int row, int column, const Text& text);
int ListCheck(const ReportListView* list, int row);  // 0 or 1
void ListSetCheck(ReportListView* list, int row, int state);
int ListCurrentRow(const ReportListView* list);  // the selected row, -1 when none

// A balloon: `text` shown just below `at` until the next click or key press
// in the program's windows (see balloon.h). Used to say why the click on `at`
// failed.
void ShowBalloon(QWidget* at, const Text& text);

// Paints the control at once, for changes made while a handler holds the
// window's thread.
void RepaintNow(QWidget* widget);

}  // namespace tplpush::app
