/*
 * Builds a table view over the follower roster: RosterModel holds the rows, FollowerFilter chooses
 * which of them show, and ReportRowDelegate draws them with a check box in the first column.
 * Check-box clicks, plain Space, current-row changes and left double clicks are recorded while an
 * input event is handled. They go out as signals, in a fixed order, only when the outermost
 * handler ends. A current-row change made while a ProgramChange is alive is never reported. The
 * view also manages column widths: the number column grows with the digit count of the roster
 * size, and the last column stretches to the right edge.
 */
#include "app/report_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "app/follower_filter.h"
#include "app/report_row_delegate.h"
#include "app/roster_model.h"

namespace tplpush::app {

namespace {

// The designed columns in order; entry c gives the designed width of column c.
const auto& kColumns = RosterModel::Columns();

// Counts the decimal digits of a non-negative n: 0 to 9 give 1, 10 to 99 give 2, 1234 gives 4.
int DecimalDigits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

// Marks the handling of one input event; the signals it gave rise to go out
// when the outermost input event has been handled.
class ReportListView::UserInput {
 public:
  explicit UserInput(ReportListView& list) : list_(list) { ++list_.inputDepth_; }
  UserInput(const UserInput&) = delete;
  UserInput& operator=(const UserInput&) = delete;
  // Input handlers may nest, and each one raises the depth; only the one that brings the depth
  // back to zero delivers the pending signals.
  ~UserInput() {
    if (--list_.inputDepth_ == 0) list_.deliverPending();
  }

 private:
  ReportListView& list_;
};

// Marks a change the program itself makes. While any is alive, current-row changes are not
// recorded as the user's (see onCurrentRowChanged).
class ReportListView::ProgramChange {
 public:
  explicit ProgramChange(ReportListView& list) : list_(list) { ++list_.programDepth_; }
  ProgramChange(const ProgramChange&) = delete;
  ProgramChange& operator=(const ProgramChange&) = delete;
  ~ProgramChange() { --list_.programDepth_; }

 private:
  ReportListView& list_;
};

ReportListView::ReportListView(QWidget* parent)
    : QTableView(parent),
      rows_(new RosterModel(this)),
      shown_(new FollowerFilter(this)),
      delegate_(new ReportRowDelegate(this)) {
  // The view's count of designed columns must match the model's; this is checked at compile time.
  static_assert(kColumnCount == RosterModel::kDesignedColumns);
  // The view shows the filter, not the roster model, so once a filter is set, view rows and
  // follower indexes differ; followerAt and rowOf translate between them.
  shown_->setSourceModel(rows_);
  setModel(shown_);
  setItemDelegate(delegate_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setShowGrid(true);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
  // Starts with the selection drawn plainly, as the list has no focus yet.
  showSelection(false);

  verticalHeader()->hide();
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < kColumnCount; ++c) setColumnWidth(c, kColumns[static_cast<std::size_t>(c)].width);
  fitRowHeight();
  // Resizing any column but the last refits the last one; a resize of the last column itself is
  // left alone.
  connect(header, &QHeaderView::sectionResized, this, [this](int logicalIndex) {
    if (logicalIndex != columnCount() - 1) fitLastColumn();
  });

  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &ReportListView::onCurrentRowChanged);
  // A new roster resets the header: the widths the columns had stay.
  connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    keptWidths_.clear();
    for (int c = 0; c < kColumnCount; ++c) keptWidths_.push_back(columnWidth(c));
  });
  connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
    // The outcome column keeps a width it stretched to only while it is last.
    const int columns = rows_->columnCount();
    // After a reset, designed columns get back the widths saved just before it. The exception is
    // the last designed column when value columns now follow it: it returns to its designed width
    // instead of a stretched one. Columns beyond kColumnCount take the value width.
    for (int c = 0; c < columns; ++c) {
      int width = RosterModel::kValueColumnWidth;
      if (c < kColumnCount) {
        const bool stretched = c == kColumnCount - 1 && columns > kColumnCount;
        width = stretched ? kColumns[static_cast<std::size_t>(c)].width
                          : keptWidths_[static_cast<std::size_t>(c)];
      }
      setColumnWidth(c, width);
    }
    // Zeroing the remembered digit count makes fitNumberColumn measure again, even when the new
    // roster has the same number of digits.
    numberDigits_ = 0;
    fitNumberColumn();
    fitLastColumn();
  });
  connect(rows_, &QAbstractItemModel::rowsInserted, this, [this] { fitNumberColumn(); });
  // The 标签 column comes and goes after the values, as wide as one of them.
  connect(rows_, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex&, int first, int last) {
    for (int c = first; c <= last; ++c) setColumnWidth(c, RosterModel::kValueColumnWidth);
    fitLastColumn();
  });
  connect(rows_, &QAbstractItemModel::columnsRemoved, this, [this] { fitLastColumn(); });
}

void ReportListView::setTagNames(QHash<long, QString> names) { rows_->setTagNames(std::move(names)); }

account::Roster& ReportListView::roster() { return rows_->roster(); }
const account::Roster& ReportListView::roster() const { return rows_->roster(); }

// Returns -1 for rows outside the shown ones; otherwise returns the roster index behind the shown
// row.
int ReportListView::followerAt(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  return shown_->mapToSource(shown_->index(row, 0)).row();
}

// Returns -1 for a follower index past the end of the roster.
int ReportListView::rowOf(std::size_t follower) const {
  if (follower >= rows_->roster().size()) return -1;
  return shown_->mapFromSource(rows_->index(static_cast<int>(follower), 0)).row();
}

// An empty function clears the filter; otherwise the filter's int row is passed on as a follower
// index.
void ReportListView::showOnly(std::function<bool(std::size_t follower)> shows) {
  if (!shows) {
    shown_->setFilter({});
    return;
  }
  shown_->setFilter([shows = std::move(shows)](int row) { return shows(static_cast<std::size_t>(row)); });
}

// Without a filter, every follower is ticked at once. With one, only the shown followers are
// ticked, one by one by roster index, inside the scope of a HeldRosterChanges on the roster.
void ReportListView::tickShown(bool ticked) {
  account::Roster& followers = roster();
  if (!shown_->filtering()) {
    followers.TickAll(ticked);
    return;
  }
  const account::HeldRosterChanges held(followers);
  for (int row = 0, n = rowCount(); row < n; ++row)
    followers.SetTicked(static_cast<std::size_t>(followerAt(row)), ticked);
}

int ReportListView::rowCount() const { return shown_->rowCount(); }

int ReportListView::columnCount() const { return shown_->columnCount(); }

void ReportListView::clearRows() {
  ProgramChange change(*this);
  rows_->roster().Clear();
}

int ReportListView::appendRow() {
  ProgramChange change(*this);
  return rowOf(rows_->roster().Append({}));
}

// Rows here are view rows; the follower behind each one is looked up before the model is asked.
QString ReportListView::cellText(int row, int column) const {
  return rows_->cellText(followerAt(row), column);
}

void ReportListView::setCellText(int row, int column, const QString& text) {
  ProgramChange change(*this);
  rows_->setCellText(followerAt(row), column, text);
}

void ReportListView::setCellTip(int row, int column, const QString& tip) {
  rows_->setCellTip(followerAt(row), column, tip);
}

// Returns 1 when the follower behind the row is ticked, and 0 when it is unticked or the row is
// out of range.
int ReportListView::rowCheck(int row) const {
  const int follower = followerAt(row);
  return follower >= 0 && rows_->roster().at(static_cast<std::size_t>(follower)).ticked ? 1 : 0;
}

// Any non-zero state ticks the follower; zero unticks it. Rows out of range are ignored.
void ReportListView::setRowCheck(int row, int state) {
  ProgramChange change(*this);
  const int follower = followerAt(row);
  if (follower >= 0) rows_->roster().SetTicked(static_cast<std::size_t>(follower), state != 0);
}

// Single selection means at most one row; returns its view row, or -1 when nothing is selected.
int ReportListView::selectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// Sets up the option the same way painting does and asks the delegate for the check rectangle of
// the row's first cell; rows out of range give an empty rect.
QRect ReportListView::checkBoxRect(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const QModelIndex index = model()->index(row, 0);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  return delegate_->checkRect(option, index);
}

// Returns the row only when pos lies on that row's check box, and -1 otherwise.
int ReportListView::checkBoxRowAt(QPoint pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return -1;
  return checkBoxRect(index.row()).contains(pos) ? index.row() : -1;
}

// Records only changes to a valid row that happen while user input is being handled and no program
// change is under way.
void ReportListView::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&) {
  if (inputDepth_ > 0 && programDepth_ == 0 && current.isValid()) rowChangePending_ = true;
}

// Takes and resets all three pending items before emitting, so a slot that starts new input does
// not see them again. A toggled row that no longer exists is dropped, and its tick state is read
// now, after all handling. Signals go out as current row, then toggle, then double click.
void ReportListView::deliverPending() {
  const bool rowChanged = std::exchange(rowChangePending_, false);
  const int toggled = std::exchange(toggledRow_, -1);
  const bool doubleClick = std::exchange(doubleClickPending_, false);
  const bool toggledValid = toggled >= 0 && toggled < rowCount();
  const int state = toggledValid ? rowCheck(toggled) : 0;
  if (rowChanged) emit currentRowChanged();
  if (toggledValid) emit rowCheckToggled(toggled, state);
  if (doubleClick) emit doubleClicked();
}

// Left and right presses remember the check-box row under them; other buttons clear it, so their
// release reports no toggle. pressCount_ counts every press, including one the base class makes
// out of a double click.
void ReportListView::mousePressEvent(QMouseEvent* event) {
  UserInput input(*this);
  ++pressCount_;
  const bool checkButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
  pressRow_ = checkButton ? checkBoxRowAt(event->position().toPoint()) : -1;
  pressButton_ = event->button();
  QTableView::mousePressEvent(event);
}

// A toggle needs the release to land on the same check box, with the same button, as the press.
// For example, a press on row 3's box released on row 4's box reports nothing.
void ReportListView::mouseReleaseEvent(QMouseEvent* event) {
  UserInput input(*this);
  const int row = checkBoxRowAt(event->position().toPoint());
  const bool click = row >= 0 && row == pressRow_ && event->button() == pressButton_;
  pressRow_ = -1;
  QTableView::mouseReleaseEvent(event);
  if (click) toggledRow_ = row;
}

void ReportListView::mouseDoubleClickEvent(QMouseEvent* event) {
  UserInput input(*this);
  const int row = checkBoxRowAt(event->position().toPoint());
  const int presses = pressCount_;
  pressRow_ = -1;
  // The view treats a double click that lands elsewhere than the first click
  // as a new press; its release then completes a click of its own.
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  doubleClickPending_ = true;
  // The row is reported as toggled only when the base class did not turn the double click into a
  // new press, because that press's own release reports it. pressRow_ was cleared above, so the
  // release that follows adds nothing.
  if (pressCount_ == presses && row >= 0) toggledRow_ = row;
}

// Plain Space (the keypad modifier is allowed) flips the tick of the current row's follower and
// reports the toggle. The event is then accepted without reaching the base class. Space with other
// modifiers, and every other key, go to the base class.
void ReportListView::keyPressEvent(QKeyEvent* event) {
  UserInput input(*this);
  const bool plainSpace =
      event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plainSpace) {
    QTableView::keyPressEvent(event);
    return;
  }
  const int row = currentIndex().row();
  if (const int follower = followerAt(row); follower >= 0) {
    rows_->roster().SetTicked(static_cast<std::size_t>(follower), rowCheck(row) == 0);
    toggledRow_ = row;
  }
  event->accept();
}

// The selection itself persists when focus leaves; only its colours switch between highlighted and
// plain.
void ReportListView::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  showSelection(true);
}

void ReportListView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  showSelection(false);
}

// The selected row keeps its selection without the focus but is drawn like
// the others: the selection colours become the plain ones.
void ReportListView::showSelection(bool show) {
  QPalette colours = palette();
  const QPalette standard = QApplication::palette(this);
  const QColor background =
      show ? standard.color(QPalette::Active, QPalette::Highlight) : colours.color(QPalette::Base);
  const QColor text =
      show ? standard.color(QPalette::Active, QPalette::HighlightedText) : colours.color(QPalette::Text);
  // Both the Active and Inactive groups get the colours, so whether the window is active does not
  // change how the selection looks.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, background);
    colours.setColor(group, QPalette::HighlightedText, text);
  }
  setPalette(colours);
}

void ReportListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // Row height and the number column depend on the font and the style's metrics, so both kinds of
  // change refit them. On a style change, the selection colours are also redone for the current
  // focus.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitRowHeight();
  if (event->type() == QEvent::StyleChange) showSelection(hasFocus());
}

void ReportListView::fitRowHeight() {
  verticalHeader()->setMinimumSectionSize(1);
  // Rows are the font height plus 5 pixels; the minimum section size is lowered first so the
  // header's minimum cannot hold rows taller than that.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 5);
  numberDigits_ = 0;  // the font may have changed: measure again
  fitNumberColumn();
}

// The width the number of the last row needs beside the check box, measured
// only when its count of digits changes.
void ReportListView::fitNumberColumn() {
  // Uses the whole roster's size, not the shown rows, and at least 1, so an empty roster is sized
  // for one digit. For example, 1234 followers give 4 digits, measured as "8888" in the list's
  // font.
  const int digits = DecimalDigits(std::max(rows_->rowCount(), 1));
  if (digits == numberDigits_) return;
  numberDigits_ = digits;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QStyle* s = style();
  const int indicator = s->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
  const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, this) + 1;
  const int text = fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('8')));
  const int mark = ReportRowDelegate::MarkRoom(font(), margin);
  // Adds the indicator, the digits, four margins, 2 pixels and the delegate's mark room; the
  // column never goes below its designed width.
  const int needed = indicator + text + 4 * margin + 2 + mark;
  setColumnWidth(0, std::max(kColumns[0].width, needed));
}

bool ReportListView::viewportEvent(QEvent* event) {
  // The base class runs first so the viewport already has its new width when the last column is
  // fitted.
  const bool handled = QTableView::viewportEvent(event);
  if (event->type() == QEvent::Resize) fitLastColumn();
  return handled;
}

// The last column reaches the list's right edge when the others leave it
// more than its designed width.
void ReportListView::fitLastColumn() {
  // fittingLast_ makes any call that arrives while the last column is being set return at once.
  if (fittingLast_) return;
  fittingLast_ = true;
  const int last = columnCount() - 1;
  int others = 0;
  for (int c = 0; c < last; ++c) others += columnWidth(c);
  const int designed =
      last < kColumnCount ? kColumns[static_cast<std::size_t>(last)].width : RosterModel::kValueColumnWidth;
  // For example, a 900-pixel viewport with 700 pixels of other columns and a designed width of 120
  // gives 200. With 850 pixels of other columns, the width stays at the designed 120.
  const int width = std::max(designed, viewport()->width() - others);
  if (columnWidth(last) != width) setColumnWidth(last, width);
  fittingLast_ = false;
}

}  // namespace tplpush::app
