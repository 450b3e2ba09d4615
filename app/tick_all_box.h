#pragma once
// The "tick all" box beside the follower list and the push button it
// chooses, kept in step with the ticks of the rows the list shows: ticked
// when every one is (and there is one), partly ticked when some are,
// unticked when none is. A box ticked or partly ticked reads as ticked
// (QCheckBox::isChecked) and shows the push-to-all button, an unticked one
// the single send. The box never changes a tick itself; a click on it goes
// to its handler, which ticks or unticks the rows shown, and the box then
// follows them.
#include <QCheckBox>
#include <QObject>
#include <cstddef>

class QPushButton;

namespace tplpush::app {

class ReportListView;

// The box: a click unticks it when it is ticked or partly ticked and ticks
// it when it is unticked; it is partly ticked only as the rows make it.
class TickAllCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override;
};

class TickAllBox : public QObject {
 public:
  TickAllBox(ReportListView* list, QCheckBox* box, QPushButton* pushAll, QPushButton* pushOne);

  // Sets the box and the buttons from the ticks now.
  void follow();

 private:
  // After a change the list's model reported: counts again only when the
  // rows shown or a tick may differ from the last count.
  void followChange(bool rowsChanged);

  ReportListView* list_;
  QCheckBox* box_;
  QPushButton* pushAll_;
  QPushButton* pushOne_;
  std::size_t tickChanges_ = 0;
};

}  // namespace tplpush::app
