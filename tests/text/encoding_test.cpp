/*
 * Checks the code-page conversions against fixed byte sequences. A parameterized table runs
 * CodePageToUnicode and UnicodeToCodePage in each direction, and separate tests cover the
 * UTF-8/GBK helpers, the flag that picks a code page, the whole-input UTF-16 helpers and a large
 * malformed input. The table cases share these rules: input is read up to its first NUL, and
 * output to Unicode ends with a two-byte terminator unless it is empty. Bytes that cannot be read
 * or written become U+FFFD or "?".
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace tplpush {
namespace {

// Each int is cast to uint8_t, so only its low eight bits are kept.
Bytes B(std::initializer_list<int> v) {
  Bytes out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}
// Copies the string's bytes unchanged, so B("abc") gives 0x61 0x62 0x63.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// `convert` (from a code page to UTF-16LE or back) gives `expected` for
// `input` in `codePage`.
struct ConversionCase {
  const char* name;
  // Holds kToUnicode or kFromUnicode; both take the input bytes and a code page number.
  Bytes (*convert)(const Bytes&, unsigned);
  Bytes input;
  unsigned codePage;
  Bytes expected;  // UTF-16LE with terminator, or the code page's bytes
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsKnownSequences) {
  const auto& c = GetParam();
  EXPECT_EQ(c.convert(c.input, c.codePage), c.expected);
}

// Used as the GoogleTest parameter name, which is why every case name is made of letters, digits
// and underscores.
std::string CaseName(const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; }

constexpr auto kToUnicode = text::CodePageToUnicode;
constexpr auto kFromUnicode = text::UnicodeToCodePage;

// Toward Unicode, each non-empty result ends with the two zero bytes of a terminator, while an
// empty input, a leading NUL or an unknown code page gives no bytes. Each rejected byte becomes FD
// FF (U+FFFD), so the three bytes of the encoded surrogate give three of them.
INSTANTIATE_TEST_SUITE_P(
    CodePageToUnicode, ConversionTest,
    testing::Values(
        ConversionCase{"ascii_gbk", kToUnicode, B("abc"), 936, B({0x61, 0, 0x62, 0, 0x63, 0, 0, 0})},
        ConversionCase{"gbk_zhong", kToUnicode, B({0xD6, 0xD0}), 936, B({0x2D, 0x4E, 0, 0})},
        ConversionCase{"ansi_is_gbk", kToUnicode, B({0xD6, 0xD0}), 0, B({0x2D, 0x4E, 0, 0})},
        // U+1F389 in GB18030's four-byte form.
        ConversionCase{"gb18030_four_byte", kToUnicode, B({0x94, 0x39, 0xBD, 0x35}), 936,
                       B({0x3C, 0xD8, 0x89, 0xDF, 0, 0})},
        ConversionCase{"utf8_zhong", kToUnicode, B({0xE4, 0xB8, 0xAD}), 65001, B({0x2D, 0x4E, 0, 0})},
        ConversionCase{"utf8_emoji_surrogates", kToUnicode, B({0xF0, 0x9F, 0x8E, 0x89}), 65001,
                       B({0x3C, 0xD8, 0x89, 0xDF, 0, 0})},
        ConversionCase{"utf8_invalid_byte_replaced", kToUnicode, B({0x61, 0xFF, 0x62}), 65001,
                       B({0x61, 0, 0xFD, 0xFF, 0x62, 0, 0, 0})},
        ConversionCase{"utf8_truncated_sequence", kToUnicode, B({0x61, 0xE4, 0xB8}), 65001,
                       B({0x61, 0, 0xFD, 0xFF, 0, 0})},
        ConversionCase{"utf8_surrogate_encoded_is_invalid", kToUnicode, B({0xED, 0xA0, 0x80}), 65001,
                       B({0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0, 0})},
        ConversionCase{"gbk_broken_lead_byte", kToUnicode, B({0x61, 0x81}), 936,
                       B({0x61, 0, 0xFD, 0xFF, 0, 0})},
        ConversionCase{"stops_at_nul", kToUnicode, B({0x61, 0, 0x62}), 936, B({0x61, 0, 0, 0})},
        ConversionCase{"empty", kToUnicode, Bytes{}, 936, Bytes{}},
        ConversionCase{"leading_nul_is_empty", kToUnicode, B({0, 0x61}), 936, Bytes{}},
        ConversionCase{"unknown_code_page", kToUnicode, B("abc"), 12345, Bytes{}}),
    CaseName);

// Away from Unicode, results carry no terminator, and reading stops at a zero unit. An odd last
// byte is dropped, and a unit the code page lacks, such as a lone surrogate or a CJK character in
// 28591, becomes "?".
INSTANTIATE_TEST_SUITE_P(
    UnicodeToCodePage, ConversionTest,
    testing::Values(
        ConversionCase{"no_terminator", kFromUnicode, B({0x61, 0, 0x62, 0}), 936, B("ab")},
        ConversionCase{"zhong_gbk", kFromUnicode, B({0x2D, 0x4E}), 936, B({0xD6, 0xD0})},
        ConversionCase{"emoji_gb18030", kFromUnicode, B({0x3C, 0xD8, 0x89, 0xDF}), 936,
                       B({0x94, 0x39, 0xBD, 0x35})},
        ConversionCase{"euro_gb18030", kFromUnicode, B({0xAC, 0x20}), 936, B({0xA2, 0xE3})},
        ConversionCase{"lone_surrogate_default_char", kFromUnicode, B({0x61, 0, 0x00, 0xD8, 0x62, 0}), 936,
                       B("a?b")},
        ConversionCase{"latin1_lacks_cjk", kFromUnicode, B({0x2D, 0x4E}), 28591, B("?")},
        ConversionCase{"emoji_utf8", kFromUnicode, B({0x3C, 0xD8, 0x89, 0xDF}), 65001,
                       B({0xF0, 0x9F, 0x8E, 0x89})},
        ConversionCase{"stops_at_nul_unit", kFromUnicode, B({0x61, 0, 0, 0, 0x62, 0}), 936, B("a")},
        ConversionCase{"odd_trailing_byte_ignored", kFromUnicode, B({0x61, 0, 0x62}), 936, B("a")},
        ConversionCase{"empty", kFromUnicode, Bytes{}, 936, Bytes{}}),
    CaseName);

// Each pair is checked in both directions, and Utf8BytesToGbk must agree with Utf8ToGbk on the
// same bytes. The last pair mixes two-byte characters with a four-byte code.
TEST(TextConversions, Utf8ToGbkAndBack) {
  struct Case {
    std::string utf8, gbk;
  } cases[] = {
      {"", ""},
      {"\xE4\xB8\xAD", "\xD6\xD0"},
      {"errmsg ok", "errmsg ok"},
      {"\xE6\x81\xAD\xE5\x96\x9C\xF0\x9F\x8E\x89", "\xB9\xA7\xCF\xB2\x94\x39\xBD\x35"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(text::Utf8BytesToGbk(B(c.utf8)), c.gbk) << c.utf8;
    EXPECT_EQ(text::GbkToUtf8(c.gbk), c.utf8) << c.utf8;
  }
}

// All three string helpers stop at the first NUL, so the "b" after it is lost.
TEST(TextConversions, DroppedAfterEmbeddedNul) {
  EXPECT_EQ(text::Utf8ToGbk(std::string("a\0b", 3)), "a");
  EXPECT_EQ(text::Utf8BytesToGbk(B({0x61, 0, 0x62})), "a");
  EXPECT_EQ(text::GbkToUtf8(std::string("a\0b", 3)), "a");
}

TEST(TextConversions, FlagChoosesCodePage) {
  // Without the flag a text is read as UTF-8 and written in the program's code page.
  EXPECT_EQ(text::TextToUnicode("\xE4\xB8\xAD", 936, false), B({0x2D, 0x4E, 0, 0}));
  EXPECT_EQ(text::TextToUnicode("\xD6\xD0", 936, true), B({0x2D, 0x4E, 0, 0}));
  EXPECT_EQ(text::UnicodeToCodePageText(B({0x2D, 0x4E}), 65001, false), "\xD6\xD0");
  EXPECT_EQ(text::UnicodeToCodePageText(B({0x2D, 0x4E}), 65001, true), "\xE4\xB8\xAD");
}

// Unlike the terminated routines, GbkToUtf16 keeps the embedded NUL. The eight bytes become five
// units, because the four-byte code gives a surrogate pair.
TEST(TextConversions, WholeInputHelpersKeepEverything) {
  const std::string gbk("\xD6\xD0\0x\x94\x39\xBD\x35", 8);
  const std::u16string units = text::GbkToUtf16(gbk);
  EXPECT_EQ(units, std::u16string(u"\u4E2D\0x\U0001F389", 5));
  EXPECT_EQ(text::Utf16ToGbk(units), gbk);
  EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16("a\xF0\x9F\x8E\x89")), "a\xF0\x9F\x8E\x89");
}

// A mebibyte of 0xFF bytes, none of them valid UTF-8, must neither stop the conversion nor swallow
// the ASCII that follows.
TEST(TextConversions, HugeMalformedInputConvertsWithoutStopping) {
  std::string junk(1 << 20, '\xFF');
  junk += "tail";
  const Text out = text::Utf8ToGbk(junk);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(out.size() - 4), "tail");
}

}  // namespace
}  // namespace tplpush
