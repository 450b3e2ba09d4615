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
