// Placeholders in the message boxes: composing one follower's text, and the
// check over all ticked followers that stops a push before it starts.
#include "account/placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const std::string& utf8) { return text::Utf8ToGbk(utf8); }
std::string U(const Text& text) { return text::GbkToUtf8(text); }

const std::string kA = "oAbcdefghijklmnopqrstuvwxy01";
const std::string kB = "oBbcdefghijklmnopqrstuvwxy02";

std::vector<Text> Columns() { return {G("姓名"), G("单号"), G("备注")}; }

RecipientValues Zhang() {
  return {
      .number = 3, .openid = kA, .remark = G("老客户"), .values = {G("张三"), "SF001", G("文件里的备注")}};
}

TEST(Placeholders, AFollowersValuesFillTheBox) {
  const struct {
    std::string box;
    std::vector<Text> columns;
    std::string composed;
  } cases[] = {
      {"您好，${姓名}，单号${单号}", Columns(), "您好，张三，单号SF001"},
      {"${openid}/${序号}", Columns(), kA + "/3"},
      {"no placeholders at all", Columns(), "no placeholders at all"},
      {"价格 $${单号} 与 ${单号}", Columns(), "价格 ${单号} 与 SF001"},
      {"$$${单号}", Columns(), "$${单号}"},
      {"$${", Columns(), "${"},
      {"$ { } $}{", Columns(), "$ { } $}{"},
      // A column of the file named like a built-in is taken first.
      {"${备注}", Columns(), "文件里的备注"},
      {"${备注}", {}, "老客户"},
      // "}" never ends a name inside a Chinese character: 倉 in GB18030 ends in 0x7D.
      {"${倉}", {G("倉")}, "张三"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    const BoxText box = ParseBoxText(G(c.box));
    EXPECT_TRUE(box.unclosed.empty());
    EXPECT_EQ(U(ComposeBox(box, c.columns, Zhang())), c.composed);
  }
  ASSERT_EQ(G("倉").back(), '}');
  EXPECT_FALSE(ParseBoxText(G("只有文字")).HasNames());
  EXPECT_TRUE(ParseBoxText(G("${序号}")).HasNames());
}

// "${name|default}": the default where the follower's value is empty or
// missing; "\|" is a "|" of the default; a name without a default still
// needs a value.
TEST(Placeholders, ADefaultStandsInForAnEmptyOrMissingValue) {
  const RecipientValues plain{.number = 2, .openid = kB, .remark = "", .values = {G("李四"), "", ""}};
  const struct {
    std::string box;
    std::vector<Text> columns;
    std::string forZhang, forPlain;
  } cases[] = {
      {"${备注|同学}好", {}, "老客户好", "同学好"},
      {"${单号|无}/${姓名|无}", Columns(), "SF001/张三", "无/李四"},
      {"${备注|}", {}, "老客户", ""},
      {R"(${备注|a\|b|c})", {}, "老客户", "a|b|c"},
      {R"(${备注|a\b})", {}, "老客户", R"(a\b)"},
      // 東 in GB18030 ends in 0x7C: it is no "|".
      {"${東|東京}", {G("東")}, "张三", "李四"},
      {"${备注|東京}", {}, "老客户", "東京"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    const BoxText box = ParseBoxText(G(c.box));
    EXPECT_TRUE(box.unclosed.empty());
    EXPECT_EQ(U(ComposeBox(box, c.columns, Zhang())), c.forZhang);
    EXPECT_EQ(U(ComposeBox(box, c.columns, plain)), c.forPlain);
  }
  ASSERT_EQ(G("東").back(), '|');

  const std::vector<Text> boxes = {G("${备注|同学}"), G("${单号|无} ${备注}")};
  const std::vector<PlaceholderProblem> problems = CheckPlaceholders(boxes, Columns(), {Zhang(), plain});
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(U(DescribePlaceholderProblem(problems[0])), "第2个粉丝（" + kB + "）没有“备注”的值");
  EXPECT_EQ(problems[0].box, 1u);
  // A default makes no unknown name known.
  EXPECT_EQ(CheckPlaceholders({G("${地址|无}")}, Columns(), {Zhang()}).at(0).fault,
            PlaceholderFault::kUnknownName);
}

TEST(Placeholders, UnknownNamesAndMissingValuesStopThePush) {
  RecipientValues li{.number = 4, .openid = kB, .remark = "", .values = {G("李四"), "", ""}};
  const std::vector<Text> boxes = {G("${姓名}您好"), G("单号 ${单号}，${地址}"), G("${备注} ${地址} ${电话"),
                                   G("")};
  const std::vector<PlaceholderProblem> problems = CheckPlaceholders(boxes, Columns(), {Zhang(), li});
  std::vector<std::string> said;
  for (const PlaceholderProblem& p : problems) said.push_back(U(DescribePlaceholderProblem(p)));
  EXPECT_EQ(said, (std::vector<std::string>{
                      "没有名为“地址”的列",
                      "“${电话”缺少 }（要写 ${ 本身请写 $${）",
                      "第4个粉丝（" + kB + "）没有“单号”的值",
                      "第4个粉丝（" + kB + "）没有“备注”的值",
                  }));
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0].box, 1u);
  EXPECT_EQ(problems[2].number, 4u);

  // Without a file only the built-ins are names; an empty remark is no value.
  const RecipientValues plain{.number = 1, .openid = kA, .remark = ""};
  const auto withoutFile = CheckPlaceholders({G("${openid} ${序号} ${备注} ${姓名}")}, {}, {plain});
  ASSERT_EQ(withoutFile.size(), 2u);
  EXPECT_EQ(withoutFile[0].fault, PlaceholderFault::kUnknownName);
  EXPECT_EQ(withoutFile[1].fault, PlaceholderFault::kMissingValue);
  EXPECT_EQ(U(withoutFile[1].name), "备注");

  // Nothing to say: the push may go.
  EXPECT_TRUE(CheckPlaceholders({G("${姓名} $${地址}"), G("")}, Columns(), {Zhang(), li}).empty());
}

}  // namespace
}  // namespace tplpush::account
