/*
 * Keeps a combo box of follower tags in step with the account's tags and turns the item picked
 * into a TagFilter. fill rebuilds every item with signals blocked, storing each item's kind under
 * kKindRole and a tag's id under Qt::UserRole, and selects again the item that was current if it
 * still exists. onActivated, connected in the constructor, records the picked index in before_ or,
 * for the ask item, runs AskSeveral. The filter that dialog returns goes to reset when empty or to
 * chooseSeveral otherwise, and both rebuild the items. chosen reads the current item's kind each
 * time it is called.
 */
#include "app/tag_chooser.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <optional>

#include "app/qt_text.h"

namespace tplpush::app {
namespace {

// What an item stands for, beside a tag's id in Qt::UserRole.
constexpr int kKindRole = Qt::UserRole + 1;
// Kinds are stored as plain ints; kAll is 0, so an item with no kind data reads as all followers
// in chosen's default branch.
enum ItemKind { kAll = 0, kTag, kSeveral, kAsk };

// Maps each tag id to its name for DescribeTagFilter; with a repeated id, emplace keeps the first
// name.
std::map<long, Text> NamesOf(const std::vector<account::FollowerTag>& tags) {
  std::map<long, Text> names;
  for (const account::FollowerTag& tag : tags) names.emplace(tag.id, tag.name);
  return names;
}

// The dialog: each tag with what the choice wants of it.
std::optional<account::TagFilter> AskSeveral(QWidget* parent, const std::vector<account::FollowerTag>& tags,
                                             const account::TagFilter& current) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral(u"多个标签"));
  dialog.setWindowTitle(QStringLiteral(u"按多个标签选择粉丝"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* hint = new QLabel(QStringLiteral(u"都要有：粉丝要有每一个这样的标签；有其一：至少有其中一个；"
                                         u"不要有：有这个标签的粉丝不选。"),
                          &dialog);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName(QStringLiteral(u"列表_标签条件"));
  list->setColumnCount(3);
  list->setHeaderLabels({QStringLiteral(u"标签"), QStringLiteral(u"人数"), QStringLiteral(u"条件")});
  list->setRootIsDecorated(false);
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  layout->addWidget(list);
  const auto has = [](const std::vector<long>& ids, long id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  // wants[i] is the combo box of tags[i]; the loop after exec depends on this index match.
  std::vector<QComboBox*> wants;
  for (const account::FollowerTag& tag : tags) {
    auto* item = new QTreeWidgetItem(list, {ToQString(tag.name), QString::number(tag.count)});
    auto* want = new QComboBox(list);
    want->setObjectName(QStringLiteral(u"条件_") + ToQString(tag.name));
    want->addItems({QStringLiteral(u"—"), QStringLiteral(u"都要有"), QStringLiteral(u"有其一"),
                    QStringLiteral(u"不要有")});
    // Index 0 is "—", meaning no condition; a tag found in more than one of current's lists shows
    // the first match in the order all, any, none.
    want->setCurrentIndex(has(current.all, tag.id)    ? 1
                          : has(current.any, tag.id)  ? 2
                          : has(current.none, tag.id) ? 3
                                                      : 0);
    list->setItemWidget(item, 2, want);
    wants.push_back(want);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(420, 360);
  // Cancel or closing the dialog gives nullopt; an accepted dialog with every row on "—" gives an
  // empty filter.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  account::TagFilter filter;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const long id = tags[i].id;
    // Cases 1, 2 and 3 follow the order of the items added to each combo box, so each id lands in
    // at most one list.
    switch (wants[i]->currentIndex()) {
      case 1:
        filter.all.push_back(id);
        break;
      case 2:
        filter.any.push_back(id);
        break;
      case 3:
        filter.none.push_back(id);
        break;
      default:
        break;
    }
  }
  return filter;
}

}  // namespace

// The chooser is the combo's child and is destroyed with it; fill({}) adds no tag items and no
// "多个标签…" item.
TagChooser::TagChooser(QComboBox* combo) : QObject(combo), combo_(combo) {
  fill({});
  connect(combo_, &QComboBox::activated, this, &TagChooser::onActivated);
}

void TagChooser::fill(const std::vector<account::FollowerTag>& tags) {
  // The current item's kind and id are read before clear() drops them; on an empty combo the kind
  // reads as 0.
  const int kind = combo_->currentData(kKindRole).toInt();
  const QVariant id = combo_->currentData();
  const QSignalBlocker quiet(combo_);
  combo_->clear();
  tags_ = tags;
  combo_->addItem(QStringLiteral(u"全部粉丝"));
  combo_->setItemData(0, kAll, kKindRole);
  // Falls back to 0, "全部粉丝", when the earlier item is gone: if tag 7 was chosen and the new tags
  // lack id 7, keep stays 0.
  int keep = 0;
  for (const account::FollowerTag& tag : tags) {
    combo_->addItem(ToQString(tag.name + " (" + std::to_string(tag.count) + ")"),
                    QVariant::fromValue<qlonglong>(tag.id));
    combo_->setItemData(combo_->count() - 1, kTag, kKindRole);
    // Matches by id, not position, so a tag that moved or was renamed stays chosen.
    if (kind == kTag && id.toLongLong() == tag.id) keep = combo_->count() - 1;
  }
  if (!several_.empty()) {
    combo_->addItem(ToQString(account::DescribeTagFilter(several_, NamesOf(tags))));
    combo_->setItemData(combo_->count() - 1, kSeveral, kKindRole);
    if (kind == kSeveral) keep = combo_->count() - 1;
  }
  // The ask item is added only when there are tags to ask about.
  if (!tags.empty()) {
    combo_->addItem(QStringLiteral(u"多个标签…"));
    combo_->setItemData(combo_->count() - 1, kAsk, kKindRole);
  }
  combo_->setCurrentIndex(keep);
  combo_->setToolTip(keep == severalIndex() && keep >= 0 ? combo_->itemText(keep) : QString());
  // before_ is the index onActivated restores when the dialog is cancelled.
  before_ = keep;
}

void TagChooser::showTags(const std::vector<account::FollowerTag>& tags) { fill(tags); }

int TagChooser::severalIndex() const { return combo_->findData(kSeveral, kKindRole); }

account::TagFilter TagChooser::chosen() const {
  switch (combo_->currentData(kKindRole).toInt()) {
    case kTag:
      // A single tag becomes a filter that requires just that tag, all = {id}.
      return {.all = {static_cast<long>(combo_->currentData().toLongLong())}};
    case kSeveral:
      return several_;
    default:
      return {};
  }
}

void TagChooser::reset() {
  several_ = {};
  const QSignalBlocker quiet(combo_);
  // Selecting index 0 before fill makes fill read kind kAll, so no earlier tag or several item is
  // kept.
  combo_->setCurrentIndex(0);
  fill(tags_);
}

void TagChooser::chooseSeveral(const account::TagFilter& filter) {
  several_ = filter;
  {
    const QSignalBlocker quiet(combo_);
    // Selecting "全部粉丝" first stops fill from keeping an old single tag; the several item is
    // selected explicitly afterwards.
    combo_->setCurrentIndex(0);
  }
  fill(tags_);
  const int at = severalIndex();
  const QSignalBlocker quiet(combo_);
  // at is -1 when fill added no several item, which leaves "全部粉丝" chosen.
  combo_->setCurrentIndex(at < 0 ? 0 : at);
  combo_->setToolTip(at < 0 ? QString() : combo_->itemText(at));
  before_ = combo_->currentIndex();
}

void TagChooser::onActivated(int index) {
  // Any item but the ask item is a final choice; it only becomes the index to restore later.
  if (combo_->itemData(index, kKindRole).toInt() != kAsk) {
    before_ = index;
    combo_->setToolTip(index == severalIndex() ? combo_->itemText(index) : QString());
    return;
  }
  const std::optional<account::TagFilter> filter = AskSeveral(combo_->window(), tags_, several_);
  if (!filter) {
    const QSignalBlocker quiet(combo_);
    // On cancel the combo still shows the ask item; going back to before_ undoes that without
    // raising signals.
    combo_->setCurrentIndex(before_);
    return;
  }
  // An accepted dialog with no condition has the same effect as choosing "全部粉丝".
  if (filter->empty())
    reset();
  else
    chooseSeveral(*filter);
}

}  // namespace tplpush::app
