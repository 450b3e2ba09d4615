// The platform's rules for template field values, at their boundaries, and
// the Chinese text the tool shows for a value that breaks one.
#include "rules/field_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/field_check.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Builds lengths right at or just past a limit. For example, Repeat("字", 21) is 21 characters but
// 63 UTF-8 bytes.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Every accepted value must pass CheckFieldValue and every refused one must fail it. A key ending
// in more digits, such as thing12, keeps its kind's rule. Keys of the first kind, keyword keys and
// unknown kinds accept 200 Chinese characters, which shows they go unchecked.
TEST(FieldRules, ValuesAtTheBoundariesOfEachKind) {
  const struct {
    const char* key;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
  } kinds[] = {
      // Characters are counted, not bytes: 20 Chinese characters are 60 bytes.
      {"thing1", {Repeat("字", 20), Repeat("😀", 20), ""}, {Repeat("字", 21), "一行\n两行", "\xFF\xFE"}},
      {"thing12", {Repeat("a", 20)}, {}},
      {"character_string2", {Repeat("A1-", 10) + "xy"}, {Repeat("a", 33), "单号1"}},
      {"number3",
       {"12345678901234567890123456789012", "3.14"},
       {"123456789012345678901234567890123", "3.1.4", "-3"}},
      {"letter4", {Repeat("z", 32)}, {"abc1"}},
      {"symbol5", {"#*+-!"}, {"#*+-!?", "#a"}},
      {"phrase6", {"配送中", "五个汉字啊"}, {"六个汉字啊啊", "OK"}},
      {"time7",
       {"2026年12月13日 09:30", "2026-12-13 09:30", "2026/12/13 9:30:15", "09:30",
        "2026-12-13 09:30~2026-12-13 10:00"},
       {"2026年12月13日", "2026-13-13 09:30", "09:60", "早上九点"}},
      {"date8",
       {"2026年12月13日", "2026-12-13", "12月13日", "2026.12", "2026-12-13 09:30"},
       {"2026-12-32", "明天"}},
      {"amount9", {"¥12.30", "12.30元", "￥1234567890"}, {"¥12345678901", "12.", "十二元"}},
      {"phone_number10", {"+86-0571-88888888"}, {"123456789012345678", "电话0571"}},
      {"car_number11", {"粤A8Z888挂"}, {"粤A8Z8888挂", "A粤8Z88"}},
      {"name12", {"欧阳娜娜", Repeat("a", 20), "Tom张"}, {Repeat("张", 11), Repeat("a", 21), "张3"}},
      {"const13", {"anything at all, it is the template's"}, {}},
      // Not checked: the first kind's fields and a kind the table does not know.
      {"first", {Repeat("字", 200)}, {}},
      {"keyword1", {Repeat("字", 200)}, {}},
      {"unknownkind1", {Repeat("字", 200)}, {}},
  };
  for (const auto& kind : kinds) {
    // CheckFieldValue returns a value only for a value that breaks the rule, so an empty optional
    // means accepted.
    for (const std::string& value : kind.accepted)
      EXPECT_FALSE(rules::CheckFieldValue(kind.key, value).has_value()) << kind.key << " = " << value;
    for (const std::string& value : kind.refused)
      EXPECT_TRUE(rules::CheckFieldValue(kind.key, value).has_value()) << kind.key << " = " << value;
  }
}

// CheckFieldText takes GBK and answers in GBK. The answer gives the key, the kind's name in
// full-width parentheses and what is wrong. A length message gives both the limit and the count,
// such as 20 against 21.
TEST(FieldRules, TheToolNamesTheFieldAndWhatIsWrong) {
  const struct {
    const char* key;
    std::string value;
    std::string said;  // "" when accepted
  } cases[] = {
      {"thing1", Repeat("字", 20), ""},
      {"thing1", Repeat("字", 21), "thing1（事物）最多20个字，这里有21个"},
      {"phrase3", "OK", "phrase3（汉字）只能填5个以内汉字"},
      {"time4", "明天", "time4（时间）应为时间，如 2026年12月13日 09:30 或 2026-12-13 09:30"},
      {"amount2", "十二元", "amount2（金额）应为金额，如 ¥12.30 或 12.30元（整数至多10位）"},
  };
  for (const auto& c : cases) {
    // An accepted value yields no text, which is compared here as the empty string.
    const std::optional<Text> said = CheckFieldText(c.key, text::Utf8ToGbk(c.value));
    EXPECT_EQ(said ? text::GbkToUtf8(*said) : "", c.said) << c.key;
  }
  // Program text outside GBK (GB18030's four-byte characters) counts one each.
  EXPECT_FALSE(CheckFieldText("thing1", text::Utf8ToGbk(Repeat("😀", 20))));
  EXPECT_TRUE(CheckFieldText("thing1", text::Utf8ToGbk(Repeat("😀", 21))));
}

}  // namespace
}  // namespace tplpush::account
