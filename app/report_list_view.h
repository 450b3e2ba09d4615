#pragma once
// The follower list: a report view with a header, a check box at the start of
// every row, full-row selection of one row at most, and grid lines. Clicking a
// header does nothing; nothing sorts. Column 0 widens, never narrows below
// its designed width, to show the number of the last row whole beside the
// room for a row's outcome mark; the last column takes whatever width the
// list has beyond the others, never narrower than designed.
//
// Its three signals report the user's actions only, each once the list has
// handled the input that caused it. Whatever the program changes (rows, cells,
// check states, the selection) raises none of them.
#include <QHash>
#include <QTableView>
#include <cstddef>
#include <functional>
#include <vector>

#include "account/roster.h"

namespace tplpush::app {

class FollowerFilter;
class ReportRowDelegate;
class RosterModel;

class ReportListView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 4;

  explicit ReportListView(QWidget* parent = nullptr);

  // The followers the list shows (see roster_model.h), one per row; rows
  // are those the list shows, in the order it shows them, which a filter can
  // make differ from the roster's.
  account::Roster& roster();
  const account::Roster& roster() const;
  int followerAt(int row) const;          // the follower's index in the roster; -1 for no such row
  int rowOf(std::size_t follower) const;  // -1 when the list does not show it
  // Which followers (roster indexes) the list shows; an empty function
  // shows all of them.
  void showOnly(std::function<bool(std::size_t follower)> shows);
  // Ticks or unticks every follower the list shows, and no other.
  void tickShown(bool ticked);
  // The account's tags by id, for the 标签 column (none: no such column).
  void setTagNames(QHash<long, QString> names);

  int rowCount() const;
  int columnCount() const;

  // Rows: program-side changes.
  void clearRows();
  int appendRow();  // a follower with all cells empty but its number, unchecked; returns its row
  QString cellText(int row, int column) const;                 // "" when there is no such cell
  void setCellText(int row, int column, const QString& text);  // no such cell: nothing
  void setCellTip(int row, int column, const QString& tip);    // "" removes it
  int rowCheck(int row) const;                                 // 0 or 1; 0 when there is no such row
  void setRowCheck(int row, int state);  // 1 for any non-zero state; no such row: nothing
  int selectedRow() const;               // -1 when no row is selected

  // A row's check box in viewport coordinates; empty for a missing row.
  QRect checkBoxRect(int row) const;

 signals:
  // A row became the focused row through the mouse or the keyboard.
  void currentRowChanged();
  // A left double click anywhere in the list, empty area included.
  void doubleClicked();
  // A click, double click or right click on a row's check box, or the space
  // bar, which toggles the focused row's check box; `state` is the row's check
  // state after the list handled the input (0 or 1).
  void rowCheckToggled(int row, int state);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class UserInput;
  class ProgramChange;

  void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  int checkBoxRowAt(QPoint pos) const;
  void fitRowHeight();
  void fitNumberColumn();
  void fitLastColumn();
  void showSelection(bool show);
  void deliverPending();

  RosterModel* rows_;
  FollowerFilter* shown_;
  ReportRowDelegate* delegate_;
  std::vector<int> keptWidths_;
  int numberDigits_ = 1;
  bool fittingLast_ = false;
  int inputDepth_ = 0;
  int programDepth_ = 0;
  int pressCount_ = 0;
  int pressRow_ = -1;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  bool rowChangePending_ = false;
  bool doubleClickPending_ = false;
  int toggledRow_ = -1;
};

}  // namespace tplpush::app
