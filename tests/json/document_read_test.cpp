// Reading a parsed document: texts, JSON, numbers, type codes, paths,
// member names and values, copies and sub-documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_document.h"
#include "tests/support/gbk.h"

namespace tplpush {
namespace {

using test::G;
using test::U;

// One reply with every JSON type, nesting, a backslash and a non-ASCII name; ToJson must reproduce
// it byte for byte.
constexpr const char* kReply = R"({"errcode":0,"errmsg":"ok","n":1.5,"big":100,"t":true,"f":false,)"
                               R"("z":null,"numtext":" 42 ","arr":[1,"two",{"k":"v"}],"obj":{"a":1,"b":{}},)"
                               R"("data":{"openid":["o1","o2","o3"]},"s":"a\\b","名字":"张三😀"})";

class ParsedReply : public testing::Test {
 protected:
  // Each test starts from a fresh parse; ASSERT stops the test if it fails.
  void SetUp() override { ASSERT_TRUE(doc.Parse(G(kReply))); }
  json::JsonDocument doc;
};

// Expected results of each read function for one path.
struct ReadCase {
  const char* path;
  const char* text;  // GetText, UTF-8
  const char* json;  // GetJson, UTF-8
  int type;
  double number;
  bool exists;
};

class ReadTable : public ParsedReply, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTable, ReadsEveryWay) {
  const ReadCase& c = GetParam();
  const Text path = G(c.path);
  EXPECT_EQ(U(doc.GetText(path)), c.text);
  EXPECT_EQ(U(doc.GetJson(path)), c.json);
  // GetText with its second argument true gives the same as GetJson.
  EXPECT_EQ(U(doc.GetText(path, true)), c.json);
  EXPECT_EQ(doc.TypeOf(path), c.type);
  EXPECT_DOUBLE_EQ(doc.GetNumber(path), c.number);
  EXPECT_EQ(doc.Exists(path), c.exists);
}

// Null reads as "" and does not exist, though its JSON is "null"; a missing member gives "" as
// JSON and kJsonNull, while a path through a missing parent gives kJsonOther. Arrays read as text
// joined by commas, with objects as "[object Object]". Script-style reads such as errmsg.length,
// obj['a'] and a path starting "da." also work; the empty path is the root.
INSTANTIATE_TEST_SUITE_P(
    Reply, ReadTable,
    testing::Values(ReadCase{"errmsg", "ok", R"("ok")", json::kJsonString, 0, true},
                    ReadCase{"errcode", "0", "0", json::kJsonNumber, 0, true},
                    ReadCase{"n", "1.5", "1.5", json::kJsonNumber, 1.5, true},
                    ReadCase{"big", "100", "100", json::kJsonNumber, 100, true},
                    ReadCase{"t", "true", "true", json::kJsonBoolean, -1, true},
                    ReadCase{"f", "false", "false", json::kJsonBoolean, 0, true},
                    ReadCase{"z", "", "null", json::kJsonNull, 0, false},
                    ReadCase{"numtext", " 42 ", R"(" 42 ")", json::kJsonString, 42, true},
                    ReadCase{"missing", "", "", json::kJsonNull, 0, false},
                    // Through a missing parent both evaluations fail.
                    ReadCase{"missing.deeper", "", "", json::kJsonOther, 0, false},
                    ReadCase{"arr", "1,two,[object Object]", R"([1,"two",{"k":"v"}])", json::kJsonArray, 0,
                             true},
                    ReadCase{"arr[1]", "two", R"("two")", json::kJsonString, 0, true},
                    ReadCase{"arr[2].k", "v", R"("v")", json::kJsonString, 0, true},
                    ReadCase{"arr[3]", "", "", json::kJsonNull, 0, false},
                    ReadCase{"obj", "[object Object]", R"({"a":1,"b":{}})", json::kJsonObject, 0, true},
                    ReadCase{"obj['a']", "1", "1", json::kJsonNumber, 1, true},
                    ReadCase{"errmsg.length", "2", "2", json::kJsonNumber, 2, true},
                    ReadCase{"data.openid", "o1,o2,o3", R"(["o1","o2","o3"])", json::kJsonArray, 0, true},
                    ReadCase{"da.errmsg", "ok", R"("ok")", json::kJsonString, 0, true},
                    // Names the root's member "da", which does not exist.
                    ReadCase{"da.x", "", "", json::kJsonOther, 0, false},
                    ReadCase{"[0]", "", "", json::kJsonNull, 0, false},
                    ReadCase{"s", "a\\b", R"("a\\b")", json::kJsonString, 0, true},
                    ReadCase{"名字", "张三😀", R"("张三😀")", json::kJsonString, 0, true},
                    ReadCase{"", "[object Object]", kReply, json::kJsonObject, 0, true}));

TEST_F(ParsedReply, ToJsonIsCompactAndComplete) {
  // The root serialises with no whitespace and members in parse order, identical to kReply.
  EXPECT_EQ(U(doc.ToJson()), kReply);
  json::JsonDocument spaced;
  // Whitespace between tokens, CR LF included, is dropped in the output.
  ASSERT_TRUE(spaced.Parse(" {\n \"errcode\" : 0 ,\r\n \"errmsg\" : \"ok\" } "));
  EXPECT_EQ(spaced.ToJson(), R"({"errcode":0,"errmsg":"ok"})");
}

TEST_F(ParsedReply, CountsArraysOnly) {
  // Only arrays have a count; objects, strings and missing paths give 0.
  EXPECT_EQ(doc.GetCount("data.openid"), 3);
  EXPECT_EQ(doc.GetCount("arr"), 3);
  EXPECT_EQ(doc.GetCount("obj"), 0);
  EXPECT_EQ(doc.GetCount("errmsg"), 0);
  EXPECT_EQ(doc.GetCount("missing"), 0);
  EXPECT_EQ(doc.GetCount("missing.deeper"), 0);
}

TEST_F(ParsedReply, ReadsElements) {
  EXPECT_EQ(doc.GetElementText(0, "data.openid"), "o1");
  EXPECT_EQ(doc.GetElementText(2, "data.openid"), "o3");
  // Index 3 is past the end and -1 is below it; both give "".
  EXPECT_EQ(doc.GetElementText(3, "data.openid"), "");
  EXPECT_EQ(doc.GetElementText(-1, "data.openid"), "");
  EXPECT_EQ(doc.GetElementText(0, "missing"), "");
  // Only string elements have a text; any element has JSON.
  EXPECT_EQ(doc.GetElementText(0, "arr"), "");
  EXPECT_EQ(doc.GetElementText(0, "arr", true), "1");
  EXPECT_EQ(doc.GetElementText(2, "arr", true), R"({"k":"v"})");
  EXPECT_EQ(doc.GetElementText(9, "arr", true), "");
}

// Repeated element reads are served from texts read in one go; every change
// to the document, through this object or a copy, must show in later reads.
TEST(JsonDocumentElements, RepeatedReadsFollowEveryChange) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(G(R"({"l":["a","中",1,null,"c\\d"],"m":["x"]})")));
  // Reads from one below to one past the range, so the list has count + 2 entries with "" at both
  // ends.
  auto readAll = [&doc] {
    std::vector<Text> out;
    for (int i = -1; i <= doc.GetCount("l"); ++i) out.push_back(doc.GetElementText(i, "l"));
    return out;
  };
  const std::vector<Text> first = readAll();
  // Only string elements have text: the number 1 and null read as "".
  EXPECT_EQ(first, (std::vector<Text>{"", "a", G("中"), "", "", "c\\d", ""}));
  // A second pass must return the same texts.
  EXPECT_EQ(readAll(), first);

  // Each change through this object must show in the next read.
  doc.SetElement(0, "l", "b");
  EXPECT_EQ(doc.GetElementText(0, "l"), "b");
  doc.AddElement(G("尾\\"), "l");
  // The added element lands at index 5, after the five parsed ones.
  EXPECT_EQ(doc.GetElementText(5, "l"), G("尾\\"));
  doc.RemoveElement(0, "l");
  // After index 0 is removed, what was index 1 is first.
  EXPECT_EQ(doc.GetElementText(0, "l"), G("中"));

  // Reads of another array in between, then a change through a copy.
  EXPECT_EQ(doc.GetElementText(0, "m"), "x");
  EXPECT_EQ(doc.GetElementText(0, "l"), G("中"));
  // The copy shares the engine, so its change is seen through doc.
  json::JsonDocument copy = doc;
  // The JSON array replaces "l", leaving one element.
  copy.SetValue("l", R"(["new"])", true);
  EXPECT_EQ(doc.GetElementText(0, "l"), "new");
  EXPECT_EQ(doc.GetElementText(1, "l"), "");

  // After script has run, reads still go by the document as it is.
  doc.AssignExpression("l", "['s1', 's2']");
  EXPECT_EQ(doc.GetElementText(1, "l"), "s2");
  doc.AssignExpression("l[1]", "'\\'s3\\''");
  EXPECT_EQ(doc.GetElementText(1, "l"), "s3");
  // Reading again after the change must not serve an older text.
  EXPECT_EQ(doc.GetElementText(1, "l"), "s3");

  // A new parse replaces everything read before.
  ASSERT_TRUE(doc.Parse(R"({"l":["after"]})"));
  EXPECT_EQ(doc.GetElementText(0, "l"), "after");
  EXPECT_EQ(doc.GetElementText(0, "l"), "after");
}

TEST(JsonDocumentElements, NonArraysAreReadElementByElement) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"s":"abc","o":{"0":"zero"}})"));
  for (int pass = 0; pass < 2; ++pass) {
    // A string's element is the character at that index.
    EXPECT_EQ(doc.GetElementText(1, "s"), "b");
    // An object is indexed by the member named with the number; there is no member "1".
    EXPECT_EQ(doc.GetElementText(0, "o"), "zero");
    EXPECT_EQ(doc.GetElementText(1, "o"), "");
  }
}

// Path before and after ResolvePath, and whether it exists.
struct ResolveCase {
  const char* path;
  const char* resolved;
  bool exists;
};

class ResolveTable : public ParsedReply, public testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveTable, PutsPathsUnderTheRoot) {
  Text path = GetParam().path;
  // ResolvePath rewrites its argument in place and returns whether the path exists.
  EXPECT_EQ(doc.ResolvePath(path), GetParam().exists);
  EXPECT_EQ(path, GetParam().resolved);
  const Text untouched = GetParam().path;
  // Exists gives the same answer without the path being resolved first.
  EXPECT_EQ(doc.Exists(untouched), GetParam().exists);
}

// Most paths get "da." in front and the empty path becomes "da"; "da" and "da.errmsg" stay as
// written, while "da.x" becomes "da.da.x" and does not exist. Missing members and the null "z"
// report false.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveTable,
    testing::Values(ResolveCase{"errmsg", "da.errmsg", true}, ResolveCase{"", "da", true},
                    ResolveCase{"[0]", "da[0]", false}, ResolveCase{"da.errmsg", "da.errmsg", true},
                    ResolveCase{"da.x", "da.da.x", false}, ResolveCase{"data.openid", "da.data.openid", true},
                    ResolveCase{"date", "da.date", false}, ResolveCase{"da", "da", true},
                    ResolveCase{"z", "da.z", false}, ResolveCase{"arr[2]['k']", "da.arr[2]['k']", true}));

TEST(JsonDocumentPaths, ArrayRootIsReachedWithBrackets) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse("[1,2]"));
  EXPECT_EQ(doc.GetCount(""), 2);
  // A leading bracket indexes the root array directly.
  EXPECT_EQ(doc.GetText("[0]"), "1");
  // With no path GetText reads the root, joined by commas.
  EXPECT_EQ(doc.GetText(), "1,2");
}

TEST(JsonDocumentPaths, APathNamingAGlobalIsUsedAsWritten) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"data":{"openid":["mine"]}})"));
  // The assigned string is evaluated once more, creating a global "data".
  doc.AssignExpression("tmp", "'data = {openid: [\"global\"]}'");
  // Here the path is left as written rather than prefixed.
  Text path = "data.openid";
  EXPECT_TRUE(doc.ResolvePath(path));
  EXPECT_EQ(path, "data.openid");
  // Reads therefore come from the global, not from the document's own member.
  EXPECT_EQ(doc.GetElementText(0, "data.openid"), "global");
  // "openid" is resolved under the root, which has no such member.
  EXPECT_EQ(doc.GetElementText(0, "openid"), "");
}

// Input text, second Parse argument, expected result and the ToJson output afterwards.
struct ParseCase {
  const char* name;
  std::string text;
  bool direct;
  bool result;
  const char* json;  // ToJson afterwards
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ParsesJsonOnly) {
  const ParseCase& c = GetParam();
  json::JsonDocument doc;
  EXPECT_EQ(doc.Parse(c.text, c.direct), c.result);
  EXPECT_EQ(doc.ToJson(), c.json);
}

// In this table only an object, array, number or string gives success; "null" parses but returns
// false. Failed parses leave "null", except the empty text with the second argument false, which
// leaves "".
INSTANTIATE_TEST_SUITE_P(Texts, ParseTable,
                         testing::Values(ParseCase{"object", R"({"errcode":0,"errmsg":"ok"})", false, true,
                                                   R"({"errcode":0,"errmsg":"ok"})"},
                                         ParseCase{"array", "[1,2]", false, true, "[1,2]"},
                                         ParseCase{"number", "12", false, true, "12"},
                                         ParseCase{"string", R"("abc")", false, true, R"("abc")"},
                                         ParseCase{"string_direct", R"("abc")", true, true, R"("abc")"},
                                         ParseCase{"null", "null", false, false, "null"},
                                         ParseCase{"syntax_error", R"({"a":1,})", false, false, "null"},
                                         ParseCase{"bare_names", "{a:1}", false, false, "null"},
                                         ParseCase{"single_quotes", "{'a':1}", true, false, "null"},
                                         ParseCase{"script", "abc", false, false, "null"},
                                         ParseCase{"trailing_text", R"({"a":1} x)", false, false, "null"},
                                         ParseCase{"empty", "", false, false, ""},
                                         ParseCase{"empty_direct", "", true, false, "null"}),
                         [](const auto& info) { return info.param.name; });

TEST(JsonDocumentParse, AFailedParseLeavesNothingToRead) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"errmsg":"old"})"));
  // The failed parse drops the old document rather than keeping it.
  EXPECT_FALSE(doc.Parse(R"({"errmsg":)"));
  EXPECT_EQ(doc.GetText("errmsg"), "");
  EXPECT_EQ(doc.TypeOf(""), json::kJsonNull);
  EXPECT_EQ(doc.ToJson(), "null");
}

TEST(JsonDocumentParse, ReportsWhereTheTextWentWrong) {
  json::JsonDocument doc;
  json::ScriptError error;
  // Preset so the test can tell that Parse wrote the error.
  error.Number = 99;
  EXPECT_FALSE(doc.Parse("{\n  \"a\": 1,\n  \"b\": x\n}", false, &error));
  EXPECT_EQ(error.Number, 5);
  EXPECT_NE(error.Description.find("invalid json"), std::string::npos) << error.Description;
  EXPECT_EQ(error.Line, 3);
  EXPECT_EQ(error.Column, 8);
  // A JSON error carries no source text.
  EXPECT_TRUE(error.Source.empty());

  // A successful parse resets every error field.
  EXPECT_TRUE(doc.Parse(R"({"a":1})", false, &error));
  EXPECT_EQ(error.Number, 0);
  EXPECT_TRUE(error.Description.empty());
  EXPECT_EQ(error.Line, 0);
  EXPECT_EQ(error.Column, 0);
}

TEST(JsonDocumentNames, ListsMemberNamesInOrder) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(G(R"({"a":1,"b":{},"名":[1],"list":[1,2],"s":"x","z":null})")));
  // Seeded with a value so the test checks that the vector is cleared.
  std::vector<Text> names{"stale"};
  EXPECT_EQ(doc.GetMemberNames(names), 6);
  EXPECT_EQ(names, (std::vector<Text>{"a", "b", G("名"), "list", "s", "z"}));
  // An array, string, null, missing path or empty object yields no names, and the vector still
  // ends up empty.
  for (const char* path : {"list", "s", "z", "missing", "b"}) {
    names = {"stale"};
    EXPECT_EQ(doc.GetMemberNames(names, path), 0) << path;
    EXPECT_TRUE(names.empty()) << path;
  }
}

// Document, whether to descend, and expected values in order.
struct ValuesCase {
  const char* json;
  bool recursive;
  std::vector<Text> values;
};

class ValuesTable : public testing::TestWithParam<ValuesCase> {};

TEST_P(ValuesTable, CollectsPlainValues) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(GetParam().json));
  std::vector<Text> values{"stale"};
  EXPECT_EQ(doc.GetAllValues(values, "", GetParam().recursive), static_cast<int>(GetParam().values.size()));
  EXPECT_EQ(values, GetParam().values);
}

// Without recursion only the top level's plain values are collected and objects are skipped; with
// it, nested objects and arrays are walked too. Null adds nothing, and booleans come out as
// "true".
INSTANTIATE_TEST_SUITE_P(
    Values, ValuesTable,
    testing::Values(ValuesCase{R"({"a":"x","b":{"c":1},"d":true})", false, {"x", "true"}},
                    ValuesCase{R"({"a":"x","b":{"c":1},"d":true})", true, {"x", "1", "true"}},
                    ValuesCase{R"({"a":[1,[2,{"b":"y"}]],"n":null})", true, {"1", "2", "y"}},
                    // A trailing empty value is lost in the split; a leading one is not.
                    ValuesCase{R"({"a":"y","b":""})", false, {"y"}},
                    ValuesCase{R"({"a":"","b":"y"})", false, {"", "y"}},
                    ValuesCase{R"({"a":"c:\\dir"})", false, {"c:\\dir"}}, ValuesCase{"[]", true, {}}));

TEST(JsonDocumentCopies, ShareOneDocumentUntilOneParses) {
  json::JsonDocument a;
  ASSERT_TRUE(a.Parse(R"({"x":"1"})"));
  json::JsonDocument b = a;
  // The copy refers to the same engine as the original.
  EXPECT_EQ(a.GetEngine(), b.GetEngine());
  b.SetValue("y", "2");
  // A change through either copy is seen by the other.
  EXPECT_EQ(a.GetText("y"), "2");
  a.SetValue("x", "3");
  EXPECT_EQ(b.GetText("x"), "3");

  // Parsing gives a a new engine; b keeps the old document with both edits.
  ASSERT_TRUE(a.Parse(R"({"x":"new"})"));
  EXPECT_NE(a.GetEngine(), b.GetEngine());
  EXPECT_EQ(b.ToJson(), R"({"x":"3","y":"2"})");
  EXPECT_EQ(a.ToJson(), R"({"x":"new"})");

  json::JsonDocument c;
  // Assignment shares b's engine, so c keeps the document after b is reset to a fresh one.
  c = b;
  b = json::JsonDocument();
  EXPECT_EQ(c.GetText("y"), "2");
  EXPECT_EQ(b.ToJson(), "{}");
}

TEST(JsonDocumentCopies, SubDocumentsAreIndependent) {
  json::JsonDocument doc;
  ASSERT_TRUE(doc.Parse(G(R"({"obj":{"a":1,"名":"值"},"list":[{"k":"v"},"s"]})")));
  // GetDocument returns a separate document; changing it leaves the source as it was.
  json::JsonDocument sub = doc.GetDocument("obj");
  EXPECT_EQ(U(sub.ToJson()), R"({"a":1,"名":"值"})");
  sub.SetValue("a", "changed");
  EXPECT_EQ(doc.GetText("obj.a"), "1");

  json::JsonDocument element = doc.GetElementDocument(0, "list");
  EXPECT_EQ(element.ToJson(), R"({"k":"v"})");
  // A string element becomes a document whose root is that string.
  EXPECT_EQ(doc.GetElementDocument(1, "list").GetText(""), "s");

  // A missing path gives a document with nothing in it: Exists is false, TypeOf is kJsonNull and
  // ToJson is "".
  json::JsonDocument missing = doc.GetDocument("nothing");
  EXPECT_FALSE(missing.Exists(""));
  EXPECT_EQ(missing.TypeOf(""), json::kJsonNull);
  EXPECT_EQ(missing.ToJson(), "");
  // An index past the end does the same.
  EXPECT_EQ(doc.GetElementDocument(7, "list").ToJson(), "");
}

TEST(JsonDocumentFresh, StartsAsAnEmptyObject) {
  json::JsonDocument doc;
  // A fresh document is an empty object, not null.
  EXPECT_EQ(doc.ToJson(), "{}");
  EXPECT_TRUE(doc.Exists(""));
  EXPECT_EQ(doc.TypeOf(""), json::kJsonObject);
  ASSERT_TRUE(doc.Parse(R"({"a":1})"));
  // Clear returns the document to the empty object.
  doc.Clear();
  EXPECT_EQ(doc.ToJson(), "{}");
}

}  // namespace
}  // namespace tplpush
