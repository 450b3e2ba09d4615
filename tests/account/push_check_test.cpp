// The one check before a push, without a window: which followers a problem
// holds back and in which field, what holds back everyone, and the warnings.
#include "account/push_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/template_fields.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const std::string& utf8) { return text::Utf8ToGbk(utf8); }
std::string U(const Text& text) { return text::GbkToUtf8(text); }

const std::vector<TemplateField> kOwnFields = {
    {"thing1", G("商品")}, {"character_string2", G("单号")}, {"thing3", G("称呼")}, {"time4", G("时间")}};

std::vector<Text> Columns() { return {G("商品"), G("单号")}; }

RecipientValues Follower(std::size_t number, const std::string& openid, const std::string& remark,
                         const std::string& goods, const std::string& order) {
  return {.number = number, .openid = openid, .remark = G(remark), .values = {G(goods), G(order)}};
}

// 变量1 .. 变量4 fill thing1 .. time4.
MessageFields OwnBoxes(const std::string& v1, const std::string& v2, const std::string& v3,
                       const std::string& v4) {
  return {.template_id = "T",
          .url = G("https://example.org/${单号}"),
          .first = G("主题"),
          .keyword1 = G(v1),
          .keyword2 = G(v2),
          .keyword3 = G(v3),
          .keyword4 = G(v4),
          .remark = G("${没有这一列")};  // sent by no field of this template
}

std::vector<std::string> Said(const std::vector<FollowerProblem>& problems) {
  std::vector<std::string> said;
  for (const FollowerProblem& p : problems) said.push_back(U(DescribeFollowerProblem(p)));
  return said;
}

// Each follower's problems name it and the field; only those followers are
// held back, and a default keeps a follower without a value in.
TEST(PushCheck, AFollowersProblemsHoldBackOnlyThatFollower) {
  const MessageCheck check(OwnBoxes("${商品}", "${单号}", "${备注|同学}", "2026年12月15日 09:30"),
                           &kOwnFields, Columns());
  const std::vector<RecipientValues> followers = {
      Follower(1, "oA", "张三", "雨伞", "SF001"),
      Follower(2, "oB", "", "", "SF002"),                                              // no goods
      Follower(3, "oC", "", "一把二十一个字的长柄自动折叠晴雨两用大号雨伞", "SF003"),  // 22 characters
      Follower(4, "oD", "李四", "水杯", ""),  // no order: link and field
      Follower(5, "oE", "", "茶叶", "SF005"),
  };
  const PushCheck result = check.Check(followers);
  EXPECT_TRUE(result.problems.empty());
  EXPECT_EQ(result.held, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(Said(result.followerProblems), (std::vector<std::string>{
                                               "第2个粉丝（oB）thing1：没有“商品”的值",
                                               "第3个粉丝（oC）thing1（事物）最多20个字，这里有22个",
                                               "第4个粉丝（oD）character_string2：没有“单号”的值",
                                               "第4个粉丝（oD）url：没有“单号”的值",
                                           }));
  ASSERT_EQ(result.followerProblems.size(), 4u);
  EXPECT_EQ(result.followerProblems[0].key, "thing1");
  EXPECT_EQ(result.followerProblems[0].recipient, 1u);
  EXPECT_EQ(result.followerProblems[3].key, "url");
  EXPECT_FALSE(result.Clear());

  // One follower's row: its values, the default, its problems by field.
  const CheckedRow row = check.RowOf(followers[3]);
  ASSERT_EQ(row.fields.size(), 4u);
  ASSERT_EQ(row.problems.size(), 5u);
  EXPECT_EQ(U(row.fields[0].value), "水杯");
  EXPECT_EQ(U(row.fields[2].value), "李四");
  EXPECT_EQ(U(row.problems[0]), "");
  EXPECT_EQ(U(row.problems[1]), "character_string2：没有“单号”的值");
  EXPECT_EQ(U(row.problems[4]), "url：没有“单号”的值");
  EXPECT_EQ(U(check.RowOf(followers[4]).fields[2].value), "同学");
  EXPECT_EQ(U(check.RowOf(followers[4]).url), "https://example.org/SF005");
}

// A problem of the message itself holds back everyone, named by its field;
// a box that fills no field of the template is not looked at.
TEST(PushCheck, TheMessagesOwnProblemsHoldBackEveryone) {
  const struct {
    MessageFields boxes;
    std::vector<std::string> problems;
  } cases[] = {
      {OwnBoxes("${地址}", "${单号", "${地址|无}", "明天"),
       {"thing1：没有名为“地址”的列", "character_string2：“${单号”缺少 }（要写 ${ 本身请写 $${）",
        "time4（时间）应为时间，如 2026年12月13日 09:30 或 2026-12-13 09:30"}},
      {OwnBoxes("这个商品的名称比二十个字还要长得多得多得多得多", "$${单号}", "x", "2026-12-13 09:30"),
       {"thing1（事物）最多20个字，这里有23个", "character_string2（字符串）只能填32位以内数字、字母或符号"}},
      {OwnBoxes("雨伞", "SF001", "x", "2026-12-13 09:30"), {}},
  };
  for (const auto& c : cases) {
    const MessageCheck check(c.boxes, &kOwnFields, Columns());
    const PushCheck result = check.Check({Follower(1, "oA", "", "", "S1")});
    std::vector<std::string> said;
    for (const Text& line : result.problems) said.push_back(U(line));
    EXPECT_EQ(said, c.problems);
    EXPECT_TRUE(result.followerProblems.empty()) << Said(result.followerProblems).front();
  }
}

// The warnings for fields left empty or holding a box's first text name the
// field's key; they are the same whoever asks.
TEST(PushCheck, FieldsLeftEmptyOrAsTheBoxesStartAreWarnedAbout) {
  MessageFields empty{.template_id = "T"};
  const PushCheck four = MessageCheck(empty, &kOwnFields, {}).Check({Follower(1, "oA", "", "", "")});
  EXPECT_TRUE(four.problems.empty());
  std::vector<std::string> warned;
  for (const Text& line : four.warnings) warned.push_back(U(line));
  EXPECT_EQ(warned,
            (std::vector<std::string>{"字段“商品”（thing1）为空", "字段“单号”（character_string2）为空",
                                      "字段“称呼”（thing3）为空", "字段“时间”（time4）为空"}));

  MessageFields initial = OwnBoxes("变量1", "${单号}", "${备注|}", "2026-12-13 09:30");
  const PushCheck started =
      MessageCheck(initial, &kOwnFields, Columns()).Check({Follower(1, "oA", "", "", "S1")});
  warned.clear();
  for (const Text& line : started.warnings) warned.push_back(U(line));
  EXPECT_EQ(warned, (std::vector<std::string>{"“变量1”框还是初始文字“变量1”", "字段“称呼”（thing3）为空"}));
}

}  // namespace
}  // namespace tplpush::account
