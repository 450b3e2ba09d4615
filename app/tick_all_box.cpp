/*
 * Sets the tick-all box's state and which push button shows from the ticks of the rows the list
 * shows, following the list model's signals. Row changes always recount. dataChanged recounts only
 * when the roster's TickChanges counter has moved since the last count, and the constructor
 * records that counter's starting value.
 */
#include "app/tick_all_box.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/report_list_view.h"

namespace tplpush::app {

void TickAllCheckBox::nextCheckState() {
  // Partly checked counts as ticked here, so a click unticks it, and a click never leads to the
  // partial state.
  setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}

TickAllBox::TickAllBox(ReportListView* list, QCheckBox* box, QPushButton* pushAll, QPushButton* pushOne)
    : QObject(box), list_(list), box_(box), pushAll_(pushAll), pushOne_(pushOne) {
  const QAbstractItemModel* shown = list->model();
  // A reset, inserts, removals and layout changes may change which rows are shown, so each of them
  // recounts.
  connect(shown, &QAbstractItemModel::modelReset, this, [this] { followChange(true); });
  connect(shown, &QAbstractItemModel::rowsInserted, this, [this] { followChange(true); });
  connect(shown, &QAbstractItemModel::rowsRemoved, this, [this] { followChange(true); });
  connect(shown, &QAbstractItemModel::layoutChanged, this, [this] { followChange(true); });
  connect(shown, &QAbstractItemModel::dataChanged, this, [this] { followChange(false); });
  // Starting value for the dataChanged comparison; the box itself is not set until follow runs.
  tickChanges_ = list_->roster().TickChanges();
}

void TickAllBox::followChange(bool rowsChanged) {
  // A remark, a value or an outcome changes no tick: nothing to count.
  if (!rowsChanged && list_->roster().TickChanges() == tickChanges_) return;
  follow();
}

void TickAllBox::follow() {
  const account::Roster& roster = list_->roster();
  tickChanges_ = roster.TickChanges();
  const std::size_t shown = static_cast<std::size_t>(list_->rowCount());
  std::size_t shownTicked = 0;
  // When the rows shown number the same as the roster, the roster's own ticked count replaces
  // reading each row; 3 rows shown of 5 takes the per-row loop.
  if (shown == roster.size()) {
    shownTicked = roster.TickedCount();
  } else {
    for (int row = 0, n = list_->rowCount(); row < n; ++row) shownTicked += list_->rowCheck(row);
  }
  Qt::CheckState state = Qt::Unchecked;
  if (shown > 0 && shownTicked == shown)
    state = Qt::Checked;
  else if (shownTicked > 0)
    state = Qt::PartiallyChecked;
  // Blocked so that setting the state does not trigger the box's handlers, which change ticks.
  const QSignalBlocker quiet(box_);
  box_->setCheckState(state);
  // A check box draws the partly ticked state only while it has three.
  box_->setTristate(state == Qt::PartiallyChecked);
  // A partly ticked box also shows the push-to-all button.
  const bool pushAll = state != Qt::Unchecked;
  pushAll_->setVisible(pushAll);
  pushOne_->setVisible(!pushAll);
}

}  // namespace tplpush::app
