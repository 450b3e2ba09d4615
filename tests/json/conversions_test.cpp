// Text into and out of the engine, result coercions and path shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/engine_text.h"
#include "json/path_rules.h"
#include "json/script_value.h"
#include "tests/support/gbk.h"

namespace tplpush {
namespace {

using json::ScriptValue;
using test::G;

// One row of the table: a UTF-16 text and the bytes it must encode to and decode from.
struct CesuCase {
  std::u16string utf16;
  std::string cesu8;
};

class Cesu8Table : public testing::TestWithParam<CesuCase> {};

TEST_P(Cesu8Table, EncodesEachCodeUnitAlone) {
  EXPECT_EQ(json::EncodeCesu8(GetParam().utf16), GetParam().cesu8);
  EXPECT_EQ(json::DecodeCesu8(GetParam().cesu8), GetParam().utf16);
}

// The NUL case is built with a length because a literal would give an empty string; U+1F600 is a
// surrogate pair and encodes as two three-byte sequences, six bytes in all, and the unpaired D800
// before x is encoded on its own.
INSTANTIATE_TEST_SUITE_P(Units, Cesu8Table,
                         testing::Values(CesuCase{u"", ""}, CesuCase{u"A", "A"},
                                         CesuCase{std::u16string(1, u'\0'), std::string(1, '\0')},
                                         CesuCase{u"\u00e9", "\xC3\xA9"}, CesuCase{u"\u4e2d", "\xE4\xB8\xAD"},
                                         CesuCase{u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
                                         CesuCase{u"\xD800x", "\xED\xA0\x80x"}));

// Decoding also accepts a four-byte sequence and turns it into the same surrogate pair.
TEST(Cesu8, DecodesFourByteUtf8AndReplacesBadBytes) {
  EXPECT_EQ(json::DecodeCesu8("\xF0\x9F\x98\x80"), u"\U0001F600");
  // The literal is split because 'b' is a hex digit and would otherwise be read into the \xFF
  // escape; each bad byte, and each byte of the cut-off sequence at the end, becomes one U+FFFD.
  EXPECT_EQ(json::DecodeCesu8("a\xFF"
                              "b\xE4\xB8"),
            u"a\uFFFDb\uFFFD\uFFFD");
  // \xC0\x80 is not accepted as one character and gives one replacement per byte.
  EXPECT_EQ(json::DecodeCesu8("\xC0\x80"), u"\uFFFD\uFFFD");
}

TEST(EngineText, RoundTripsProgramText) {
  // Going into the engine's byte form and back must give the same Text for plain, mixed and
  // backslash-ending input.
  for (const std::string& utf8 : {std::string("plain"), std::string("中文😀€"), std::string("乗\\")}) {
    const Text text = G(utf8);
    const std::string engine = json::ToEngineText(text);
    EXPECT_EQ(json::FromEngineText(engine), text) << utf8;
  }
  // The emoji's engine text is the same six bytes as in the table above.
  EXPECT_EQ(json::ToEngineText(G("😀")), "\xED\xA0\xBD\xED\xB8\x80");
}

// Expected truth, text and number for one ScriptValue.
struct CoercionCase {
  const char* name;
  ScriptValue value;
  bool truth;
  const char* text;
  double number;
};

// Each helper sets the kind and only the field that kind uses.
ScriptValue Str(const char* s) {
  ScriptValue v;
  v.kind = ScriptValue::Kind::kString;
  v.engineText = s;
  return v;
}
ScriptValue Num(double n) {
  ScriptValue v;
  v.kind = ScriptValue::Kind::kNumber;
  v.number = n;
  return v;
}
ScriptValue Bool(bool b) {
  ScriptValue v;
  v.kind = ScriptValue::Kind::kBoolean;
  v.boolean = b;
  return v;
}
ScriptValue Of(ScriptValue::Kind k) {
  ScriptValue v;
  v.kind = k;
  return v;
}

class CoercionTable : public testing::TestWithParam<CoercionCase> {};

TEST_P(CoercionTable, ConvertsLikeAVariant) {
  const CoercionCase& c = GetParam();
  EXPECT_EQ(json::ToTruth(c.value), c.truth);
  EXPECT_EQ(json::ToText(c.value), c.text);
  EXPECT_DOUBLE_EQ(json::ToDouble(c.value), c.number);
}

// Booleans convert as in a variant: true is -1 as text and as number. Numbers print with 15
// significant digits, so 1/3 gives fifteen 3s, and large ones use an upper-case exponent. A text
// is true when it reads as a non-zero number or, as here, is "True"; "ok" and "false" are false,
// and a text's number is 0 unless the whole text, spaces aside, reads as one.
INSTANTIATE_TEST_SUITE_P(
    Values, CoercionTable,
    testing::Values(CoercionCase{"failed", Of(ScriptValue::Kind::kFailed), false, "", 0},
                    CoercionCase{"undefined", Of(ScriptValue::Kind::kUndefined), false, "", 0},
                    CoercionCase{"null", Of(ScriptValue::Kind::kNull), false, "", 0},
                    CoercionCase{"true", Bool(true), true, "-1", -1},
                    CoercionCase{"false", Bool(false), false, "0", 0},
                    CoercionCase{"number", Num(2.5), true, "2.5", 2.5},
                    CoercionCase{"zero", Num(0), false, "0", 0},
                    CoercionCase{"third", Num(1.0 / 3), true, "0.333333333333333", 1.0 / 3},
                    CoercionCase{"big", Num(1e21), true, "1E+21", 1e21},
                    CoercionCase{"text_number", Str(" 12.5 "), true, " 12.5 ", 12.5},
                    CoercionCase{"text_zero", Str("0"), false, "0", 0},
                    CoercionCase{"text_true", Str("True"), true, "True", 0},
                    CoercionCase{"text_false", Str("false"), false, "false", 0},
                    CoercionCase{"text_word", Str("ok"), false, "ok", 0},
                    CoercionCase{"text_empty", Str(""), false, "", 0},
                    CoercionCase{"text_exponent", Str("-1e3"), true, "-1e3", -1000}),
    [](const auto& info) { return info.param.name; });

TEST(ReadNumber, AcceptsPlainDecimalsOnly) {
  double n = 0;
  // A leading sign and a missing integer part are both allowed.
  EXPECT_TRUE(json::ReadNumber("+.5", n));
  EXPECT_DOUBLE_EQ(n, 0.5);
  // Out-of-range exponents still count as numbers: overflow gives infinity and underflow gives 0.
  EXPECT_TRUE(json::ReadNumber("1e999", n));
  EXPECT_TRUE(std::isinf(n));
  EXPECT_TRUE(json::ReadNumber("1e-999", n));
  EXPECT_EQ(n, 0);
  // Empty, blank, named values, hex, a comma decimal, trailing text, a doubled sign and a lone
  // point or exponent are all refused.
  for (const char* bad : {"", " ", "inf", "nan", "0x10", "1,5", "1.5x", "--1", ".", "e5"})
    EXPECT_FALSE(json::ReadNumber(bad, n)) << bad;
}

TEST(PathRules, TellsPlainPaths) {
  // Plain paths are names joined by dots with numeric indexes in brackets; names may start with $
  // or _ and may contain multi-byte characters.
  for (const char* plain : {"da", "data.openid", "a[0].b", "$x._y[12]", "da.\xE4\xB8\xAD"})
    EXPECT_TRUE(json::IsPlainPath(plain)) << plain;
  // Literals are split before "b" because 'b' is a hex digit that would join the escape. Refused:
  // empty, a leading bracket, a trailing dot, empty, non-numeric or quoted indexes, a name
  // starting with a digit, spaces, statements, calls, assignments, two multi-byte sequences and a
  // lone continuation byte.
  for (const char* other : {"", "[0]", "a.", "a[]", "a[x]", "a['k']", "a.0", "1a", "a b", "a;b", "f()", "a=1",
                            "a\xE2\x80\xA8"
                            "b",
                            "a.\xE3\x80\x80"
                            "b",
                            "a\x80"})
    EXPECT_FALSE(json::IsPlainPath(other)) << other;
  // LeadingName takes the text before the first dot or bracket, but gives "" when that name holds
  // a non-ASCII byte.
  EXPECT_EQ(json::LeadingName("data.openid"), "data");
  EXPECT_EQ(json::LeadingName("da[0]"), "da");
  EXPECT_EQ(json::LeadingName("da\xE4\xB8\xAD.x"), "");
  // RootPrefix adds a dot only when the path starts with a name.
  EXPECT_EQ(json::RootPrefix(""), "da");
  EXPECT_EQ(json::RootPrefix("[1]"), "da");
  EXPECT_EQ(json::RootPrefix("x"), "da.");
  using V = std::vector<std::string_view>;
  // PathNames keeps the names and drops numeric indexes; a quoted index gives an empty list.
  EXPECT_EQ(json::PathNames("da.list[3][0].k.\xE4\xB8\xAD"), (V{"da", "list", "k", "\xE4\xB8\xAD"}));
  EXPECT_EQ(json::PathNames("da"), V{"da"});
  EXPECT_EQ(json::PathNames("da['constructor']"), V{});
}

TEST(PathRules, SplitsLikeTheJoinedTexts) {
  using V = std::vector<std::string_view>;
  // Splitting drops one trailing empty piece but keeps leading and inner ones, so "\r\n\r\n" gives
  // two empty pieces, not three.
  EXPECT_EQ(json::SplitSegments("", "\r\n"), V{});
  EXPECT_EQ(json::SplitSegments("a", "\r\n"), V{"a"});
  EXPECT_EQ(json::SplitSegments("a\r\nb", "\r\n"), (V{"a", "b"}));
  EXPECT_EQ(json::SplitSegments("a\r\n", "\r\n"), V{"a"});
  EXPECT_EQ(json::SplitSegments("\r\nb", "\r\n"), (V{"", "b"}));
  EXPECT_EQ(json::SplitSegments("\r\n\r\n", "\r\n"), (V{"", ""}));
}

}  // namespace
}  // namespace tplpush
