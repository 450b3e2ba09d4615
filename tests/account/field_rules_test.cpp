// The platform's rules for template field values, at their boundaries, and
// the Chinese text the tool shows for a value that breaks one.
#include "rules/field_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "account/field_check.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FieldRules, ValuesAtTheBoundariesOfEachKind) {
  const struct {
    const char* key;
    std::string value;
    bool accepted;
  } cases[] = {
      // Characters are counted, not bytes: 20 Chinese characters are 60 bytes.
      {"thing1", Repeat("字", 20), true},
      {"thing1", Repeat("字", 21), false},
      {"thing12", Repeat("a", 20), true},
      {"thing1", Repeat("😀", 20), true},
      {"thing1", "一行\n两行", false},
      {"thing1", "", true},
      {"character_string2", Repeat("A1-", 10) + "xy", true},
      {"character_string2", Repeat("a", 33), false},
      {"character_string2", "单号1", false},
      {"number3", "12345678901234567890123456789012", true},
      {"number3", "123456789012345678901234567890123", false},
      {"number3", "3.14", true},
      {"number3", "3.1.4", false},
      {"number3", "-3", false},
      {"letter4", Repeat("z", 32), true},
      {"letter4", "abc1", false},
      {"symbol5", "#*+-!", true},
      {"symbol5", "#*+-!?", false},
      {"symbol5", "#a", false},
      {"phrase6", "配送中", true},
      {"phrase6", "五个汉字啊", true},
      {"phrase6", "六个汉字啊啊", false},
      {"phrase6", "OK", false},
      {"time7", "2026年12月13日 09:30", true},
      {"time7", "2026-12-13 09:30", true},
      {"time7", "2026/12/13 9:30:15", true},
      {"time7", "09:30", true},
      {"time7", "2026-12-13 09:30~2026-12-13 10:00", true},
      {"time7", "2026年12月13日", false},
      {"time7", "2026-13-13 09:30", false},
      {"time7", "09:60", false},
      {"time7", "早上九点", false},
      {"date8", "2026年12月13日", true},
      {"date8", "2026-12-13", true},
      {"date8", "12月13日", true},
      {"date8", "2026.12", true},
      {"date8", "2026-12-13 09:30", true},
      {"date8", "2026-12-32", false},
      {"date8", "明天", false},
      {"amount9", "¥12.30", true},
      {"amount9", "12.30元", true},
      {"amount9", "￥1234567890", true},
      {"amount9", "¥12345678901", false},
      {"amount9", "12.", false},
      {"amount9", "十二元", false},
      {"phone_number10", "+86-0571-88888888", true},
      {"phone_number10", "123456789012345678", false},
      {"phone_number10", "电话0571", false},
      {"car_number11", "粤A8Z888挂", true},
      {"car_number11", "粤A8Z8888挂", false},
      {"car_number11", "A粤8Z88", false},
      {"name12", "欧阳娜娜", true},
      {"name12", Repeat("张", 11), false},
      {"name12", Repeat("a", 20), true},
      {"name12", Repeat("a", 21), false},
      {"name12", "Tom张", true},
      {"name12", "张3", false},
      {"const13", "anything at all, it is the template's", true},
      {"first", Repeat("字", 200), true},
      {"keyword1", Repeat("字", 200), true},
      {"unknownkind1", Repeat("字", 200), true},
      {"thing1", "\xFF\xFE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!rules::CheckFieldValue(c.key, c.value).has_value(), c.accepted) << c.key << " = " << c.value;
  }
}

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
    const std::optional<Text> said = CheckFieldText(c.key, text::Utf8ToGbk(c.value));
    EXPECT_EQ(said ? text::GbkToUtf8(*said) : "", c.said) << c.key;
  }
  // Program text outside GBK (GB18030's four-byte characters) counts one each.
  EXPECT_FALSE(CheckFieldText("thing1", text::Utf8ToGbk(Repeat("😀", 20))));
  EXPECT_TRUE(CheckFieldText("thing1", text::Utf8ToGbk(Repeat("😀", 21))));
}

}  // namespace
}  // namespace tplpush::account
