// What a reply cannot do: run script, or take the program down by depth or
// size.
#include <gtest/gtest.h>

#include <string>

#include "json/json_document.h"

namespace tplpush {
namespace {

// Builds depth opens followed by depth closes, so Nested(3, "[", "]") is "[[[]]]"; the reserve
// covers the whole result up front.
std::string Nested(int depth, const std::string& open, const std::string& close) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()));
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonDocumentSafety, AReplyWrittenAsScriptRunsNothing) {
  // Runs each case with both values of Parse's second argument.
  for (bool direct : {false, true}) {
    json::JsonDocument doc;
    // Would never return if it ran.
    EXPECT_FALSE(doc.Parse(R"({"a":(function(){while(1){}})()})", direct));
    EXPECT_FALSE(doc.Parse("while(1){}", direct));
    EXPECT_FALSE(doc.Parse(R"({"a":1}; da = {"b":2})", direct));
    // After the failed parses the document reads back as "null", not as anything the script text
    // would have made.
    EXPECT_EQ(doc.ToJson(), "null");
    // A string stays a string.
    EXPECT_TRUE(doc.Parse(R"("while(1){}")", direct));
    EXPECT_EQ(doc.GetText(""), "while(1){}");
  }
}

TEST(JsonDocumentSafety, JsonValuesAreReadNotRun) {
  json::JsonDocument doc;
  EXPECT_FALSE(doc.SetValue("a", "(function(){while(1){}})()", true));
  EXPECT_FALSE(doc.AddElement("(function(){while(1){}})()", "l", true));
  EXPECT_FALSE(doc.SetElement(0, "l", "(function(){while(1){}})()", true));
  EXPECT_EQ(doc.ToJson(), "{}");
}

TEST(JsonDocumentBounds, NestingPastTheLimitFailsQuietly) {
  json::JsonDocument doc;
  json::ScriptError error;
  // Nested arrays 100000 deep must fail with an error code, not end the process.
  EXPECT_FALSE(doc.Parse(Nested(100000, "[", "]"), false, &error));
  EXPECT_EQ(error.Number, 3);  // RangeError
  EXPECT_FALSE(doc.Parse(Nested(100000, R"({"a":)", "}"), false, &error));
  // 500 levels stay within the limit; the root array holds one element, the next level down.
  EXPECT_TRUE(doc.Parse(Nested(500, "[", "]")));
  EXPECT_EQ(doc.GetCount(""), 1);
  EXPECT_EQ(doc.ToJson(), Nested(500, "[", "]"));
  // Deep JSON given to SetValue or AddElement fails the same way.
  EXPECT_FALSE(doc.SetValue("deep", Nested(100000, "[", "]"), true));
  EXPECT_FALSE(doc.AddElement(Nested(100000, "[", "]"), "", true));
}

TEST(JsonDocumentBounds, AMillionTinyElements) {
  std::string reply = "{\"list\":[";
  reply.reserve(2000020);
  // The first element gets no comma: 1 + 2 * 999999 characters of list plus 11 of framing is
  // 2000010, inside the reserve.
  for (int i = 0; i < 1000000; ++i) reply += i ? ",1" : "1";
  reply += "]}";
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(reply));
  EXPECT_EQ(doc.GetCount("list"), 1000000);
  EXPECT_EQ(doc.GetElementText(999999, "list", true), "1");
}

TEST(JsonDocumentBounds, AFiftyMegabyteReply) {
  std::string reply = R"({"s":")";
  // 50u << 20 is 52428800 bytes of 'x'.
  reply.append(50u << 20, 'x');
  reply += R"("})";
  json::JsonDocument doc;
  // Either outcome passes; what is checked is that a failure leaves "null" and that the next Parse
  // still works.
  if (doc.Parse(reply)) {
    EXPECT_EQ(doc.GetNumber("s.length"), 50u << 20);
  } else {
    EXPECT_EQ(doc.ToJson(), "null");
  }
  EXPECT_TRUE(doc.Parse(R"({"after":1})"));
}

TEST(JsonDocumentBounds, AReplyPastTheHeapLimitFails) {
  // Each element is a small object of its own: far more engine memory than
  // text.
  std::string reply = "[";
  const int n = 400000;
  // The text is 3 * n + 1 characters long, so the reserve is enough.
  reply.reserve(n * 3 + 2);
  for (int i = 0; i < n; ++i) reply += i ? ",{}" : "{}";
  reply += "]";
  // The constructor argument gives this document's engine a 16 MiB heap limit.
  json::JsonDocument doc(std::size_t{16} << 20);
  json::ScriptError error;
  EXPECT_FALSE(doc.Parse(reply, false, &error));
  EXPECT_NE(error.Number, 0);
  EXPECT_FALSE(error.Description.empty());
  // The failed parse must not leave the engine above its limit.
  EXPECT_LE(doc.GetEngine()->HeapBytes(), doc.GetEngine()->HeapLimit());
  EXPECT_TRUE(doc.Parse("[1]"));
  // Growing the document past the limit fails the same way.
  EXPECT_FALSE(doc.SetValue("big", reply, true));
  // The failed SetValue leaves the document at [1].
  EXPECT_EQ(doc.ToJson(), "[1]");
  // A document made with the default constructor is expected to parse the same reply.
  EXPECT_TRUE(json::JsonDocument().Parse(reply));
}

}  // namespace
}  // namespace tplpush
