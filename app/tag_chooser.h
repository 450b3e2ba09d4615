#pragma once
// The tag chooser on page 名单 (组合框_标签): "全部粉丝", each of the
// account's tags with its count, the choice of several tags once one is
// made, and last "多个标签…", which asks for such a choice in a dialog
// (every tag as "都要有", "有其一" or "不要有"). A cancelled dialog leaves
// the item chosen before.
#include <QObject>
#include <vector>

#include "account/tag_calls.h"
#include "account/tag_filter.h"

class QComboBox;

namespace tplpush::app {

class TagChooser : public QObject {
  Q_OBJECT

 public:
  // Takes over `combo`'s items; its "activated" reaches this first, so the
  // handlers connected later see the choice already made.
  explicit TagChooser(QComboBox* combo);

  // The account's tags; the item chosen before stays chosen while it still
  // stands (a tag the account still has, the choice of several).
  void showTags(const std::vector<account::FollowerTag>& tags);
  // Empty for "全部粉丝".
  account::TagFilter chosen() const;
  // Back to "全部粉丝", the choice of several forgotten.
  void reset();
  // The choice of several as if made in the dialog (for tests and scripts).
  void chooseSeveral(const account::TagFilter& filter);

 private:
  void onActivated(int index);
  void fill(const std::vector<account::FollowerTag>& tags);
  int severalIndex() const;  // -1 when no choice of several is made

  QComboBox* combo_;
  std::vector<account::FollowerTag> tags_;
  account::TagFilter several_;
  int before_ = 0;
};

}  // namespace tplpush::app
