// The three character-length rules of program text, side by side on the same
// bytes: where they agree and where they must differ.
#include "text/char_length.h"

#include <gtest/gtest.h>

#include <string>

namespace tplpush {
namespace {

struct LengthCase {
  const char* name;
  std::string bytes;
  std::size_t offset;
  std::size_t pair;     // CharLengthAt
  std::size_t cp936;    // Cp936PairLengthAt
  std::size_t gb18030;  // Gb18030CharLength
};

class CharLength : public testing::TestWithParam<LengthCase> {};

TEST_P(CharLength, EachRuleGivesItsLength) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(text::CharLengthAt(c.bytes, c.offset), c.pair);
  EXPECT_EQ(text::Cp936PairLengthAt(c.bytes, c.offset), c.cp936);
  EXPECT_EQ(text::Gb18030CharLength(c.bytes, c.offset), c.gb18030);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CharLength,
    testing::Values(LengthCase{"ascii", "a", 0, 1, 1, 1}, LengthCase{"empty_text", "", 0, 0, 0, 0},
                    LengthCase{"past_the_end", "ab", 2, 0, 0, 0},
                    LengthCase{"gbk_pair", "\xD6\xD0", 0, 2, 2, 2},              // 中
                    LengthCase{"gbk_pair_ascii_trail", "\x81\x40", 0, 2, 2, 2},  // trail byte in 0x40-0x7E
                    LengthCase{"second_byte_of_pair", "\xD6\xD0", 1, 1, 1, 1},   // a lone 0xD0 at the end
                    LengthCase{"four_byte", "\x95\x32\x82\x36", 0, 2, 2, 4},     // U+20000
                    LengthCase{"four_byte_cut_after_two", "\x95\x32", 0, 2, 2, 1},
                    LengthCase{"four_byte_cut_after_three", "\x95\x32\x82", 0, 2, 2, 1},
                    LengthCase{"four_byte_bad_third", "\x95\x32\x20\x36", 0, 2, 2, 1},
                    LengthCase{"lead_at_the_end", "a\xD6", 1, 1, 1, 1},
                    LengthCase{"byte_0x80_then_ascii", "\x80z", 0, 2, 1, 1},  // 0x80 leads only for searching
                    LengthCase{"byte_0xFF_then_ascii", "\xFFz", 0, 2, 2, 1},
                    LengthCase{"lead_then_control", "\x81\x0A", 0, 2, 2, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tplpush
