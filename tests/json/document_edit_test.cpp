// Changing a document: text and JSON values, merges, array elements, numbers,
// removal, and how backslashes and non-ASCII text travel through it all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_document.h"
#include "tests/support/gbk.h"

namespace tplpush {
namespace {

using test::G;
using test::U;

// A failed parse is reported by EXPECT_TRUE but the document is still returned, so the calling
// test carries on.
json::JsonDocument Parsed(const std::string& json) {
  json::JsonDocument doc;
  EXPECT_TRUE(doc.Parse(G(json))) << json;
  return doc;
}

// Message used as the starting document; its members keep this order through the edits below.
constexpr const char* kSkeleton = R"({"touser":"OPENID","template_id":"T","url":"https://example.com/",)"
                                  R"("data":{"first":{"value":"恭喜你购买成功！","color":"#173177"},)"
                                  R"("remark":{"value":"欢迎再次购买！","color":"#173177"}}})";

TEST(JsonDocumentSetValue, FillsTheMessageSkeleton) {
  json::JsonDocument doc = Parsed(kSkeleton);
  // SetValue on an existing member replaces it in place, so the member order in the output is
  // unchanged.
  doc.SetValue("touser", "o6_bmjrPTlm6_2sgVt7hMZOPfL2M");
  doc.SetValue("data.first.value", G("您好，张三"));
  // An empty text is stored as "", not removed.
  doc.SetValue("data.remark.value", "");
  EXPECT_EQ(U(doc.ToJson()),
            R"({"touser":"o6_bmjrPTlm6_2sgVt7hMZOPfL2M","template_id":"T","url":"https://example.com/",)"
            R"("data":{"first":{"value":"您好，张三","color":"#173177"},)"
            R"("remark":{"value":"","color":"#173177"}}})");
  EXPECT_EQ(U(doc.GetText("data.first.value")), "您好，张三");
}

// One text value and the JSON string ToJson must write for it.
struct TextValueCase {
  const char* name;
  std::string value;  // UTF-8
  std::string json;   // how ToJson writes the member, UTF-8
};

class TextValueTable : public testing::TestWithParam<TextValueCase> {};

// A text value reads back exactly as set, through every operation that
// stores one, and ToJson writes it as a JSON string that parses back to it.
TEST_P(TextValueTable, RoundTripsThroughEveryWriter) {
  const TextValueCase& c = GetParam();
  const Text value = G(c.value);

  json::JsonDocument doc;
  doc.SetValue("v", value);
  EXPECT_EQ(doc.GetText("v"), value);
  EXPECT_EQ(U(doc.ToJson()), R"({"v":)" + c.json + "}");
  json::JsonDocument reparsed;
  // Reparsing the output checks that the escapes ToJson writes decode back to the same text.
  ASSERT_TRUE(reparsed.Parse(doc.ToJson()));
  EXPECT_EQ(reparsed.GetText("v"), value);

  // The first call creates "list"; the fourth argument true puts the second copy in front;
  // SetElement(2) then writes one past the end, giving three elements.
  doc.AddElement(value, "list");
  doc.AddElement(value, "list", false, true);
  doc.SetElement(2, "list", value);
  EXPECT_EQ(doc.GetCount("list"), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.GetElementText(i, "list"), value) << i;
  // With the JSON flag the element reads as the same string literal that ToJson wrote.
  EXPECT_EQ(U(doc.GetElementText(0, "list", true)), c.json);

  std::vector<Text> values;
  // Three empty values count as 2: the last empty one is dropped, as in ValuesTable.
  ASSERT_EQ(doc.GetAllValues(values, "list"), c.value.empty() ? 2 : 3);
  EXPECT_EQ(values[0], value);
  // Only the member itself was written: nothing broke out of the value.
  std::vector<Text> names;
  // Two names, "v" and "list", mean none of the writes created an extra member.
  EXPECT_EQ(doc.GetMemberNames(names), 2);
}

// Backslashes and quotes are escaped, U+2028, U+2029 and control characters are written as escapes
// (tab as \t), while other non-ASCII text, emoji included, is written as it is. The script-like
// values must come back as plain strings.
INSTANTIATE_TEST_SUITE_P(
    Values, TextValueTable,
    testing::Values(
        TextValueCase{"plain", "ok", R"("ok")"}, TextValueCase{"empty", "", R"("")"},
        TextValueCase{"quotes_and_breaks", "it's \"q\"\r\nnext", R"("it's \"q\"\r\nnext")"},
        TextValueCase{"backslashes", R"(C:\dir\n \u4e2d \\)", R"("C:\\dir\\n \\u4e2d \\\\")"},
        TextValueCase{"backslash_at_the_end", "\\o/\\", R"("\\o/\\")"},
        TextValueCase{"u2400_and_backslash", "a\u2400b\\c\u2400", "\"a\u2400b\\\\c\u2400\""},
        TextValueCase{"script_breakout", R"('); da.pwned = 1; x = (')", R"("'); da.pwned = 1; x = ('")"},
        TextValueCase{"script_breakout_dq", R"("); da.pwned = 1; //)", R"("\"); da.pwned = 1; //")"},
        TextValueCase{"line_separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        TextValueCase{"tab_and_control", "a\tb\x01", R"("a\tb\u0001")"},
        TextValueCase{"chinese_and_emoji", "中文😀🎉", R"("中文😀🎉")"},
        TextValueCase{"gbk_trail_byte_5c", "乗俓\\", R"("乗俓\\")"}),
    [](const auto& info) { return info.param.name; });

TEST(JsonDocumentSetValue, TextValuesWithZeroBytesKeepThem) {
  json::JsonDocument doc;
  const Text value("a\0b", 3);
  doc.SetValue("v", value);
  EXPECT_EQ(doc.GetText("v"), value);
  EXPECT_EQ(doc.ToJson(), R"({"v":"a\u0000b"})");
}

TEST(JsonDocumentSetValue, ParsedAndSetBackslashesSerialiseAlike) {
  json::JsonDocument doc = Parsed(R"({"p":"a\\nb"})");
  EXPECT_EQ(doc.GetText("p"), "a\\nb");
  EXPECT_EQ(doc.ToJson(), R"({"p":"a\\nb"})");
  // Setting the same four characters as text serialises exactly like the parsed value.
  doc.SetValue("q", "a\\nb");
  EXPECT_EQ(doc.ToJson(), R"({"p":"a\\nb","q":"a\\nb"})");
  EXPECT_EQ(doc.GetText("q"), "a\\nb");
}

TEST(JsonDocumentSetValue, BelowAMissingParentNothingIsCreated) {
  json::JsonDocument doc = Parsed(R"({"a":1})");
  // SetValue creates no intermediate objects: both the text and the JSON form return false and
  // leave the document as it was.
  EXPECT_FALSE(doc.SetValue("x.y", "v"));
  EXPECT_FALSE(doc.SetValue("x.y", R"({"k":1})", true));
  EXPECT_EQ(doc.ToJson(), R"({"a":1})");
}

TEST(JsonDocumentSetValue, ResultIsTheAssignedValueAsTruth) {
  json::JsonDocument doc;
  // The result is the stored text's truth by the coercion rules: "1" and "true" are true, "0" and
  // "text" are false even though "text" was stored.
  EXPECT_TRUE(doc.SetValue("a", "1"));
  EXPECT_TRUE(doc.SetValue("a", "true"));
  EXPECT_FALSE(doc.SetValue("a", "0"));
  EXPECT_FALSE(doc.SetValue("a", "text"));
  EXPECT_EQ(doc.GetText("a"), "text");
}

// Starting JSON, path, JSON value given to SetValue, and the expected document afterwards.
struct JsonValueCase {
  const char* name;
  const char* before;
  const char* path;
  const char* value;
  const char* after;
};

class JsonValueTable : public testing::TestWithParam<JsonValueCase> {};

TEST_P(JsonValueTable, ReplacesOrMerges) {
  const JsonValueCase& c = GetParam();
  json::JsonDocument doc = Parsed(c.before);
  // The third argument true makes the value JSON.
  doc.SetValue(G(c.path), G(c.value), true);
  EXPECT_EQ(U(doc.ToJson()), c.after);
}

// An object value merges into an existing object member by member, recursing into nested objects
// and appending to arrays found under the same name; any other existing value, or an array given
// as the value, is replaced. An empty value merges nothing into an existing member and creates {}
// for a missing one. Text that is not strict JSON, or is script, changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonValueTable,
    testing::Values(
        JsonValueCase{"merge_nested", R"({"a":"x","n":{"m":"y"}})", "", R"({"a":"z","n":{"k":"w"}})",
                      R"({"a":"z","n":{"m":"y","k":"w"}})"},
        JsonValueCase{"merge_into_member", R"({"o":{"a":1}})", "o", R"({"b":[2]})",
                      R"({"o":{"a":1,"b":[2]}})"},
        JsonValueCase{"append_to_array_member", R"({"o":{"l":[1]}})", "o", R"({"l":[2,3]})",
                      R"({"o":{"l":[1,2,3]}})"},
        JsonValueCase{"merge_over_number", R"({"n":5,"s":"t"})", "", R"({"n":6})", R"({"n":6,"s":"t"})"},
        JsonValueCase{"merge_over_null", R"({"z":null})", "", R"({"z":{"k":1}})", R"({"z":{"k":1}})"},
        JsonValueCase{"empty_merges_nothing", R"({"o":{"a":1}})", "o", "", R"({"o":{"a":1}})"},
        JsonValueCase{"empty_on_missing_is_object", R"({})", "o", "", R"({"o":{}})"},
        JsonValueCase{"object_replaces_number", R"({"n":5})", "n", R"({"k":1})", R"({"n":{"k":1}})"},
        JsonValueCase{"array_replaces_array", R"({"l":[1]})", "l", "[2]", R"({"l":[2]})"},
        JsonValueCase{"string_value", R"({})", "s", R"("a\"b")", R"({"s":"a\"b"})"},
        JsonValueCase{"chinese_value", R"({})", "s", R"({"名":"值"})", R"({"s":{"名":"值"}})"},
        JsonValueCase{"root_replaced", R"([1])", "", R"({"a":1})", R"({"a":1})"},
        JsonValueCase{"not_json_changes_nothing", R"({"a":1})", "a", "{b:2}", R"({"a":1})"},
        JsonValueCase{"script_changes_nothing", R"({"a":1})", "a", "(function(){da.x=1;return 2})()",
                      R"({"a":1})"},
        JsonValueCase{"bad_merge_changes_nothing", R"({"a":{"b":1}})", "a", R"({"c":2,})",
                      R"({"a":{"b":1}})"}),
    [](const auto& info) { return info.param.name; });

TEST(JsonDocumentArrays, AddElementBuildsArrays) {
  json::JsonDocument doc;
  // AddElement on a missing member creates an array holding the text.
  EXPECT_TRUE(doc.AddElement("x", "list"));
  EXPECT_EQ(doc.ToJson(), R"({"list":["x"]})");
  // The fourth argument true inserts at the front.
  doc.AddElement("y", "list", false, true);
  EXPECT_EQ(doc.ToJson(), R"({"list":["y","x"]})");
  // The third argument true adds the value as JSON, so "1" becomes a number.
  doc.AddElement("1", "list", true);
  doc.AddElement(R"({"k":[true]})", "list", true);
  EXPECT_EQ(doc.ToJson(), R"({"list":["y","x",1,{"k":[true]}]})");
  // Invalid JSON returns false and adds nothing, leaving four elements.
  EXPECT_FALSE(doc.AddElement("{bad", "list", true));
  EXPECT_EQ(doc.GetCount("list"), 4);
}

TEST(JsonDocumentArrays, AddElementReplacesWhatIsNoArray) {
  // An object, string, null or number at the path is replaced by a new one-element array.
  for (const char* before : {R"({"m":{"a":1}})", R"({"m":"s"})", R"({"m":null})", R"({"m":3})"}) {
    json::JsonDocument doc = Parsed(before);
    doc.AddElement("v", "m");
    EXPECT_EQ(doc.ToJson(), R"({"m":["v"]})") << before;
  }
  json::JsonDocument doc;
  // An empty JSON value gives an empty array, not one holding an empty element.
  doc.AddElement("", "m", true);
  EXPECT_EQ(doc.ToJson(), R"({"m":[]})");
  json::JsonDocument root = Parsed("{}");
  // The empty path means the root, which becomes the array.
  root.AddElement("r");
  EXPECT_EQ(root.ToJson(), R"(["r"])");
}

TEST(JsonDocumentArrays, SetAndRemoveElements) {
  json::JsonDocument doc = Parsed(R"({"a":[1,2,3]})");
  doc.SetElement(1, "a", "two");
  // With JSON true the element becomes an object.
  doc.SetElement(0, "a", R"({"k":null})", true);
  EXPECT_EQ(doc.ToJson(), R"({"a":[{"k":null},"two",3]})");
  // Index 5 on a three-element array fills indexes 3 and 4 with null.
  doc.SetElement(5, "a", "x");
  EXPECT_EQ(doc.ToJson(), R"({"a":[{"k":null},"two",3,null,null,"x"]})");
  // An empty JSON value is refused here, unlike in AddElement; a missing parent also fails.
  EXPECT_FALSE(doc.SetElement(0, "a", "", true));
  EXPECT_FALSE(doc.SetElement(0, "missing.a", "v"));

  // Removing shifts the later elements down by one.
  doc.RemoveElement(0, "a");
  EXPECT_EQ(doc.ToJson(), R"({"a":["two",3,null,null,"x"]})");
  // An index past the end changes nothing, so the count stays 5.
  doc.RemoveElement(9, "a");
  EXPECT_EQ(doc.GetCount("a"), 5);
  doc.RemoveElement(4, "a");
  EXPECT_EQ(doc.ToJson(), R"({"a":["two",3,null,null]})");
}

TEST(JsonDocumentRemove, DeletesMembers) {
  json::JsonDocument doc = Parsed(R"({"a":1,"b":{"c":2}})");
  // Removing a nested member leaves its parent as an empty object.
  EXPECT_TRUE(doc.Remove("b.c"));
  EXPECT_EQ(doc.ToJson(), R"({"a":1,"b":{}})");
  // Missing members, even under a missing parent, are ignored without error.
  doc.Remove("nothing");
  doc.Remove("nothing.deeper");
  EXPECT_EQ(doc.ToJson(), R"({"a":1,"b":{}})");
  doc.Remove("a");
  EXPECT_EQ(doc.ToJson(), R"({"b":{}})");
}

struct NumberCase {
  double value;
  const char* json;
};

class NumberTable : public testing::TestWithParam<NumberCase> {};

// Numbers are stored to 13 significant digits, so 1/3 becomes 0.3333333333333 and 123456789012345
// becomes 123456789012300.
TEST_P(NumberTable, KeepsThirteenDigits) {
  json::JsonDocument doc;
  doc.SetNumber("n", GetParam().value);
  EXPECT_EQ(doc.ToJson(), GetParam().json);
}

// ToJson writes the exponent in lower case, unlike ToText's "1E+21"; infinity and NaN leave the
// document at "{}".
INSTANTIATE_TEST_SUITE_P(Numbers, NumberTable,
                         testing::Values(NumberCase{1.0 / 3, R"({"n":0.3333333333333})"},
                                         NumberCase{-2.5, R"({"n":-2.5})"},
                                         NumberCase{1e21, R"({"n":1e+21})"},
                                         NumberCase{123456789012345.0, R"({"n":123456789012300})"},
                                         NumberCase{0, R"({"n":0})"},
                                         // Not a number the script can be given: nothing changes.
                                         NumberCase{std::numeric_limits<double>::infinity(), "{}"},
                                         NumberCase{std::nan(""), "{}"}));

TEST(JsonDocumentNumbers, ReadsNumbersFromValues) {
  // Texts are read as numbers where they can be: "7.25" gives 7.25, "abc" and "" give 0, and true
  // gives -1.
  json::JsonDocument doc = Parsed(R"({"n":"7.25","w":"abc","e":"","t":true})");
  EXPECT_DOUBLE_EQ(doc.GetNumber("n"), 7.25);
  EXPECT_DOUBLE_EQ(doc.GetNumber("w"), 0);
  EXPECT_DOUBLE_EQ(doc.GetNumber("e"), 0);
  EXPECT_DOUBLE_EQ(doc.GetNumber("t"), -1);
  doc.SetNumber("m", 0.1);
  // 0.1 has far fewer than 13 significant digits, so it reads back unchanged.
  EXPECT_DOUBLE_EQ(doc.GetNumber("m"), 0.1);
}

TEST(JsonDocumentAssign, EvaluatesTheExpression) {
  json::JsonDocument doc;
  // The expression is evaluated as script, so "1 + 2" stores the number 3.
  EXPECT_TRUE(doc.AssignExpression("n", "1 + 2"));
  // The parentheses make the braces an object literal.
  doc.AssignExpression("o", "({a: [1]})");
  EXPECT_EQ(doc.ToJson(), R"({"n":3,"o":{"a":[1]}})");
  // A syntax error returns false and stores nothing; the missing member reads as kJsonNull.
  EXPECT_FALSE(doc.AssignExpression("x", "}"));
  EXPECT_EQ(doc.TypeOf("x"), json::kJsonNull);
}

TEST(JsonDocumentGb18030, TextOutsideGbkSurvives) {
  // Emoji, a rare CJK character (U+20BB7) and a character GBK lacks (U+20AC).
  const std::string utf8 = "😀𠮷€中";
  // The emoji and U+20BB7 take two UTF-16 units each and the other two characters one each, so
  // a.length is 2 + 2 + 1 + 1 = 6.
  json::JsonDocument doc = Parsed(R"({"a":"😀𠮷€中","list":["😀"]})");
  EXPECT_EQ(doc.GetText("a"), G(utf8));
  EXPECT_EQ(doc.GetText("a.length"), "6");  // surrogate pairs inside the engine
  EXPECT_EQ(doc.GetElementText(0, "list"), G("😀"));
  doc.SetValue("b", G(utf8));
  EXPECT_EQ(doc.GetText("b"), G(utf8));
  // ToJson writes all four characters unescaped, and the new member goes last.
  EXPECT_EQ(U(doc.ToJson()), R"({"a":"😀𠮷€中","list":["😀"],"b":"😀𠮷€中"})");
  json::JsonDocument again;
  ASSERT_TRUE(again.Parse(doc.ToJson()));
  EXPECT_EQ(again.GetText("b"), G(utf8));
}

}  // namespace
}  // namespace tplpush
