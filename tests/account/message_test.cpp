#include "account/message.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

TEST(ComposeTemplateMessage, FillsEveryValueInSkeletonOrder) {
  const Text json = ComposeTemplateMessage({
      .touser = "o1",
      .template_id = "T1",
      .url = "https://example.org/",
      .first = G("主题"),
      .keyword1 = G("变量1"),
      .keyword2 = G("变量2"),
      .keyword3 = G("变量3"),
      .keyword4 = G("变量4"),
      .remark = G("备注"),
  });
  EXPECT_EQ(text::GbkToUtf8(json),
            R"({"touser":"o1","template_id":"T1","url":"https://example.org/","data":{)"
            R"("first":{"value":"主题","color":"#173177"},)"
            R"("keyword1":{"value":"变量1","color":"#173177"},)"
            R"("keyword2":{"value":"变量2","color":"#173177"},)"
            R"("keyword3":{"value":"变量3","color":"#173177"},)"
            R"("keyword4":{"value":"变量4","color":"#173177"},)"
            R"("remark":{"value":"备注","color":"#173177"}}})");
}

TEST(ComposeTemplateMessage, ValuesStayStringsAndEscapeCleanly) {
  const Text json = ComposeTemplateMessage({
      .touser = "",
      .template_id = "42",
      .first = "say \"hi\"\r\nbye",
      .keyword1 = "it's",
      .remark = G("🎉 emoji"),
  });
  const std::string utf8 = text::GbkToUtf8(json);
  EXPECT_NE(utf8.find(R"("touser":"")"), std::string::npos);
  EXPECT_NE(utf8.find(R"("template_id":"42")"), std::string::npos);
  EXPECT_NE(utf8.find(R"("first":{"value":"say \"hi\"\r\nbye")"), std::string::npos);
  EXPECT_NE(utf8.find(R"("keyword1":{"value":"it's")"), std::string::npos);
  EXPECT_NE(utf8.find(R"("remark":{"value":"🎉 emoji")"), std::string::npos);
}

}  // namespace
}  // namespace tplpush::account
