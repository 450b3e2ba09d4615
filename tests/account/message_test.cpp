/*
 * Checks the JSON text that ComposeTemplateMessage builds, decoded back to UTF-8 for comparison.
 * One test compares the whole message with the sample skeleton built from the same openid,
 * template ID and URL. The other checks that an empty openid, a numeric-looking ID, quotes, CR/LF,
 * an apostrophe and an emoji each come out as JSON strings.
 */
#include "account/message.h"

#include <gtest/gtest.h>

#include "tests/account/sample_message.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

TEST(ComposeTemplateMessage, FillsEveryValueInSkeletonOrder) {
  const Text json = ComposeTemplateMessage(test::SampleBoxes("o1", "T1", "https://example.org/"));
  EXPECT_EQ(text::GbkToUtf8(json), test::SampleSkeletonMessage("o1", "T1", "https://example.org/"));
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
  // The quotes and the CR/LF must appear as backslash escapes inside the value, not as raw
  // characters.
  EXPECT_NE(utf8.find(R"("first":{"value":"say \"hi\"\r\nbye")"), std::string::npos);
  // An apostrophe needs no escape in JSON, so it must come through unchanged.
  EXPECT_NE(utf8.find(R"("keyword1":{"value":"it's")"), std::string::npos);
  EXPECT_NE(utf8.find(R"("remark":{"value":"🎉 emoji")"), std::string::npos);
}

}  // namespace
}  // namespace tplpush::account
