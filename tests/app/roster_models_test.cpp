// The follower list's two models over a roster: every change the roster
// makes keeps both consistent (Qt's own model tester watches them), the
// cells read what the records hold, and a filter shows the followers it
// accepts, in roster order, also those appended later.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <vector>

#include "app/follower_filter.h"
#include "app/roster_model.h"
#include "text/encoding.h"

namespace tplpush::app {
namespace {

using Mode = QAbstractItemModelTester::FailureReportingMode;

class RosterModels : public testing::Test {
 protected:
  RosterModels() { filter_.setSourceModel(&model_); }
  account::Roster& roster() { return model_.roster(); }
  QString Shown(int row, int column) const { return filter_.index(row, column).data().toString(); }
  std::vector<QString> ShownOpenids() const {
    std::vector<QString> openids;
    for (int row = 0; row < filter_.rowCount(); ++row)
      openids.push_back(Shown(row, RosterModel::kOpenidColumn));
    return openids;
  }

  RosterModel model_;
  FollowerFilter filter_;
  QAbstractItemModelTester modelTester_{&model_, Mode::Fatal};
  QAbstractItemModelTester filterTester_{&filter_, Mode::Fatal};
};

TEST_F(RosterModels, CellsReadTheRecords) {
  std::vector<account::Follower> rows(2);
  rows[0].openid = "oA";
  rows[0].remark = text::Utf8ToGbk("张三");
  rows[0].values = {"1001", text::Utf8ToGbk("北京")};
  rows[1].openid = "oB";
  roster().Replace(std::move(rows), {text::Utf8ToGbk("单号"), text::Utf8ToGbk("城市")});
  ASSERT_EQ(filter_.columnCount(), RosterModel::kDesignedColumns + 2);
  EXPECT_EQ(filter_.headerData(4, Qt::Horizontal).toString(), QStringLiteral(u"单号"));
  EXPECT_EQ(Shown(0, RosterModel::kNumberColumn), QStringLiteral("1"));
  EXPECT_EQ(Shown(0, RosterModel::kRemarkColumn), QStringLiteral(u"张三"));
  EXPECT_EQ(Shown(0, 5), QStringLiteral(u"北京"));
  EXPECT_EQ(Shown(1, RosterModel::kRemarkColumn), QString());  // not fetched

  roster().SetOutcome(1, {.kind = account::PushOutcomeKind::kRefused,
                          .text = text::Utf8ToGbk("已取消关注(43004)"),
                          .tip = "require subscribe"});
  EXPECT_EQ(Shown(1, RosterModel::kOutcomeColumn), QStringLiteral(u"已取消关注(43004)"));
  EXPECT_EQ(filter_.index(1, RosterModel::kOutcomeColumn).data(Qt::ToolTipRole).toString(),
            QStringLiteral("require subscribe"));
  EXPECT_TRUE(filter_.index(1, 1).data(Qt::BackgroundRole).isValid());  // the whole row
  EXPECT_FALSE(filter_.index(0, 1).data(Qt::BackgroundRole).isValid());

  // Ticking through the view's check box reaches the record.
  EXPECT_TRUE(filter_.setData(filter_.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(roster().at(0).ticked);
}

// The 标签 column after the values while the account's tags are known, the
// filter passing it through (the model testers watch both).
TEST_F(RosterModels, TheTagsColumnComesAndGoesWithTheAccountsTags) {
  std::vector<account::Follower> rows(2);
  rows[0].openid = "oA";
  rows[0].tagIds = {2, 7};
  rows[1].openid = "oB";
  roster().Replace(std::move(rows), {text::Utf8ToGbk("单号")});
  filter_.setFilter([](int) { return true; });
  ASSERT_EQ(filter_.columnCount(), RosterModel::kDesignedColumns + 1);

  model_.setTagNames({{2, QStringLiteral(u"星标组")}, {5, QStringLiteral(u"北京")}});
  ASSERT_EQ(filter_.columnCount(), RosterModel::kDesignedColumns + 2);
  EXPECT_EQ(model_.tagsColumn(), RosterModel::kDesignedColumns + 1);
  EXPECT_EQ(filter_.headerData(5, Qt::Horizontal).toString(), QStringLiteral(u"标签"));
  EXPECT_EQ(Shown(0, 5), QStringLiteral(u"星标组、7"));  // a tag the list no longer names: its id
  EXPECT_EQ(Shown(1, 5), QString());
  model_.setCellText(0, 5, QStringLiteral("x"));  // the tags are not written through the cell
  EXPECT_EQ(roster().at(0).tagIds, (std::vector<long>{2, 7}));

  roster().SetTagIds(1, {5});
  EXPECT_EQ(Shown(1, 5), QStringLiteral(u"北京"));
  model_.setTagNames({{2, QStringLiteral(u"星标")}, {5, QStringLiteral(u"北京")}});
  EXPECT_EQ(Shown(0, 5), QStringLiteral(u"星标、7"));

  roster().Replace(std::vector<Text>{"oC"});  // no values: the tags follow the designed columns
  EXPECT_EQ(model_.tagsColumn(), RosterModel::kDesignedColumns);
  EXPECT_EQ(filter_.columnCount(), RosterModel::kDesignedColumns + 1);

  model_.setTagNames({});
  EXPECT_EQ(filter_.columnCount(), RosterModel::kDesignedColumns);
  EXPECT_EQ(model_.tagsColumn(), -1);
}

TEST_F(RosterModels, AFilterShowsWhatItAcceptsAsTheRosterChanges) {
  roster().Replace(std::vector<Text>{"o1", "o2", "o3", "o4"});
  filter_.setFilter([this](int row) { return roster().at(static_cast<std::size_t>(row)).openid != "o2"; });
  EXPECT_EQ(ShownOpenids(), (std::vector<QString>{"o1", "o3", "o4"}));
  EXPECT_EQ(filter_.mapToSource(filter_.index(1, 0)).row(), 2);
  EXPECT_FALSE(filter_.mapFromSource(model_.index(1, 0)).isValid());

  roster().Append("o2b");  // accepted: shown at the end
  roster().Append("o2");   // held already: nothing new
  roster().SetRemark(3, Text("r"));
  roster().TickAll(true);
  EXPECT_EQ(ShownOpenids(), (std::vector<QString>{"o1", "o3", "o4", "o2b"}));
  EXPECT_EQ(Shown(2, RosterModel::kRemarkColumn), QStringLiteral("r"));

  roster().Replace(std::vector<Text>{"o2", "o5"});
  EXPECT_EQ(ShownOpenids(), (std::vector<QString>{"o5"}));
  filter_.setFilter({});
  EXPECT_EQ(ShownOpenids(), (std::vector<QString>{"o2", "o5"}));
  roster().Append("o6");
  EXPECT_EQ(filter_.rowCount(), 3);
}

}  // namespace
}  // namespace tplpush::app
