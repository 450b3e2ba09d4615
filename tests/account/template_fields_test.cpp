/*
 * Checks how template content text becomes key and label pairs, how a send body is composed from
 * those keys and the window's value boxes, and which box each field reads. The helpers convert
 * UTF-8 literals to and from GBK `Text`, so every expectation can be written in UTF-8. Composition
 * has two outcomes. A null field list, or keys drawn only from first, keyword1 to keyword4 and
 * remark, gives the sample skeleton message. Any other list makes a body of its own keys, in their
 * order.
 */
#include "account/template_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/account/sample_message.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Converts a UTF-8 literal into the GBK `Text` that the parser reads, so test content can be
// written in this file's own encoding.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// Defaulted equality lets whole vectors be compared by EXPECT_EQ, and the label is converted back
// to UTF-8 so a failure prints readable text.
struct Field {
  std::string key;
  std::string label;  // UTF-8
  bool operator==(const Field&) const = default;
};

// Keeps the parser's order and converts each label back from GBK, so the expected vectors in the
// table below show both the order and the label text.
std::vector<Field> Parsed(const char* utf8Content) {
  std::vector<Field> out;
  for (const TemplateField& f : ParseTemplateFields(G(utf8Content)))
    out.push_back({f.key, text::GbkToUtf8(f.label)});
  return out;
}

// The label is the text between the previous closing braces on the line and the placeholder, with
// blanks and a trailing full-width or ASCII colon trimmed. The "not fields" case shows this: the
// invalid placeholders before "{{ok.DATA}}" are dropped, yet the last "}}" among them still ends
// the label, which leaves "{{x.DATA}".
TEST(ParseTemplateFields, KeysInOrderWithTheTextBeforeThemOnTheirLine) {
  const struct {
    const char* name;
    const char* content;
    std::vector<Field> fields;
  } cases[] = {
      {"first kind",
       "{{first.DATA}}\n商品名称：{{keyword1.DATA}}\n商品价格：{{keyword2.DATA}}\n{{remark.DATA}}",
       {{"first", ""}, {"keyword1", "商品名称"}, {"keyword2", "商品价格"}, {"remark", ""}}},
      {"later kind",
       "订单编号：{{character_string1.DATA}}\n商品名称：{{thing2.DATA}}\n支付时间：{{time4.DATA}}",
       {{"character_string1", "订单编号"}, {"thing2", "商品名称"}, {"time4", "支付时间"}}},
      {"blanks, ASCII colon, CR LF",
       "  金额 : {{amount1.DATA}}\r\n\t时间：{{time2.DATA}}  ",
       {{"amount1", "金额"}, {"time2", "时间"}}},
      {"two on a line", "从{{thing1.DATA}}到{{thing2.DATA}}", {{"thing1", "从"}, {"thing2", "到"}}},
      {"a key named twice counts once", "{{thing1.DATA}} {{thing1.DATA}}", {{"thing1", ""}}},
      {"not fields",
       "{{thing1}} {{1abc.DATA}} {{a-b.DATA}} {{.DATA}} {{x.DATA} {{ok.DATA}}",
       {{"ok", "{{x.DATA}"}}},
      {"no content", "", {}},
      {"unclosed", "名称：{{thing1.DATA", {}},
      // "{" (0x7B) is the second byte of some GBK characters: never the start of a placeholder.
      {"braces inside characters", "乷{{thing1.DATA}}", {{"thing1", "乷"}}},
  };
  // The case name is streamed into each failure so a failing row of the table can be told apart.
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.content), c.fields) << c.name;
}

// Labels are left empty because composition and box mapping are driven by the keys alone in these
// tests.
std::vector<TemplateField> Fields(std::vector<const char*> keys) {
  std::vector<TemplateField> fields;
  for (const char* key : keys) fields.push_back({key, ""});
  return fields;
}

// The boxes and the skeleton share one recipient, template ID and URL, so skeleton cases compare
// against the whole sample message.
const MessageFields kBoxes = test::SampleBoxes("oU1", "T1", "https://example.org/");
const std::string kSkeletonMessage = test::SampleSkeletonMessage("oU1", "T1", "https://example.org/");

// Everything before the data members for those three values; each later-kind expectation appends
// its members and the two closing braces.
const char kHead[] = R"({"touser":"oU1","template_id":"T1","url":"https://example.org/","data":{)";

// The sample boxes hold their own names as values, so each expected value shows which box fed a
// field: first reads 主题, remark reads 备注, and other keys take 变量1 to 变量4 in order, then 备注 for the
// fifth and an empty value for a sixth. With keyword5 present, the list no longer counts as the
// first kind.
TEST(ComposeMessageForTemplate, SkeletonForTheFirstKindOwnFieldsOtherwise) {
  const struct {
    const char* name;
    std::vector<const char*> keys;
    bool known;
    std::string message;
  } cases[] = {
      {"unknown template ID", {}, false, kSkeletonMessage},
      {"known, no fields", {}, true, kSkeletonMessage},
      {"first kind, all six",
       {"first", "keyword1", "keyword2", "keyword3", "keyword4", "remark"},
       true,
       kSkeletonMessage},
      {"first kind, a subset", {"first", "keyword1", "keyword2", "remark"}, true, kSkeletonMessage},
      {"later kind, own keys in order",
       {"character_string1", "thing2", "amount3", "time4"},
       true,
       std::string(kHead) + R"("character_string1":{"value":"变量1"},"thing2":{"value":"变量2"},)"
                            R"("amount3":{"value":"变量3"},"time4":{"value":"变量4"}}})"},
      {"later kind, five fields: the fifth from 备注",
       {"thing1", "time2", "thing3", "phone_number4", "thing5"},
       true,
       std::string(kHead) +
           R"("thing1":{"value":"变量1"},"time2":{"value":"变量2"},"thing3":{"value":"变量3"},)"
           R"("phone_number4":{"value":"变量4"},"thing5":{"value":"备注"}}})"},
      {"later kind keeping first and remark",
       {"first", "thing1", "keyword5", "remark"},
       true,
       std::string(kHead) +
           R"("first":{"value":"主题"},"thing1":{"value":"变量1"},"keyword5":{"value":"变量2"},)"
           R"("remark":{"value":"备注"}}})"},
      {"a sixth own field gets no box",
       {"a1", "a2", "a3", "a4", "a5", "a6"},
       true,
       std::string(kHead) + R"("a1":{"value":"变量1"},"a2":{"value":"变量2"},"a3":{"value":"变量3"},)"
                            R"("a4":{"value":"变量4"},"a5":{"value":"备注"},"a6":{"value":""}}})"},
      {"keys that are script words stay plain members",
       {"constructor", "toString"},
       true,
       std::string(kHead) + R"("constructor":{"value":"变量1"},"toString":{"value":"变量2"}}})"},
  };
  // Passing nullptr stands for a template ID that was not found, and the composed GBK result is
  // converted to UTF-8 before comparing.
  for (const auto& c : cases) {
    const std::vector<TemplateField> fields = Fields(c.keys);
    EXPECT_EQ(text::GbkToUtf8(ComposeMessageForTemplate(c.known ? &fields : nullptr, kBoxes)), c.message)
        << c.name;
  }
}

// thing1 and thing2 read keyword1's and keyword2's values, the first two variable boxes. The
// expected text shows quotes, CR and LF escaped in the data and the recipient alike, and the emoji
// unchanged after the UTF-8 to GBK round trip.
TEST(ComposeMessageForTemplate, ValuesOfTheLaterKindEscapeLikeTheSkeletons) {
  const std::vector<TemplateField> fields = Fields({"thing1", "thing2"});
  MessageFields values = kBoxes;
  values.touser = "o\"1";
  values.keyword1 = "say \"hi\"\r\nbye";
  values.keyword2 = G("🎉 emoji");
  EXPECT_EQ(text::GbkToUtf8(ComposeMessageForTemplate(&fields, values)),
            R"({"touser":"o\"1","template_id":"T1","url":"https://example.org/","data":{)"
            R"("thing1":{"value":"say \"hi\"\r\nbye"},"thing2":{"value":"🎉 emoji"}}})");
}

// first and remark go to their own boxes wherever they appear, and keyword3 to variable box 3. In
// the second list, other keys fill variables 1 to 4 in order while skipping remark, a5 falls to
// the remark box even though remark already uses it, and a6 gets -1.
TEST(BoxesOfFields, EachFieldsBox) {
  EXPECT_EQ(BoxesOfFields(Fields({"first", "keyword3", "remark"})),
            (std::vector<int>{kSubjectBox, kVariable3Box, kRemarkBox}));
  EXPECT_EQ(BoxesOfFields(Fields({"thing1", "remark", "time2", "a3", "a4", "a5", "a6"})),
            (std::vector<int>{kVariable1Box, kRemarkBox, kVariable2Box, kVariable3Box, kVariable4Box,
                              kRemarkBox, -1}));
  // An empty list counts as a skeleton template, while keyword5, outside first, keyword1 to
  // keyword4 and remark, makes the list a later kind.
  EXPECT_TRUE(IsSkeletonTemplate({}));
  EXPECT_FALSE(IsSkeletonTemplate(Fields({"first", "keyword5"})));
}

}  // namespace
}  // namespace tplpush::account
