/*
 * Table tests for byte-string operations on GB18030 text: forward and backward search, trimming,
 * splitting, case-blind comparison, replacement and character length. The tables mix ASCII with
 * two-byte characters to check that no match, trim or case fold starts or ends on a trail byte,
 * even where that byte looks like an ASCII letter or like half of the full-width space.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tplpush {
namespace {

// A few GB18030 characters by their bytes.
const std::string kAh = "\xB0\xA1";      // 啊: its trail byte is A1
const std::string kZhong = "\xD6\xD0";   // 中
const std::string kWide = "\xA1\xA1";    // full-width space
const std::string kTrailA = "\xD6\x41";  // a character whose trail byte is 'A'

struct FindCase {
  const char* name;
  std::string text;
  std::string what;
  std::size_t start;
  bool ignoreCase;
  std::size_t expected;
};

// FindText takes and returns 1-based positions and returns 0 for no match. A start of 0 is read as
// 1, and an empty needle is found at the start itself. In kAh + kWide, the A1 A1 formed across the
// two characters at position 2 is passed over for the real one at 3.
TEST(TextOps, FindTextCases) {
  const FindCase cases[] = {
      {"first", "abcabc", "bc", 1, false, 2},
      {"from a later start", "abcabc", "bc", 3, false, 5},
      {"start 0 counts as 1", "abcabc", "bc", 0, false, 2},
      {"start past the end", "abc", "c", 9, false, 0},
      {"case matters", "abcabc", "BC", 1, false, 0},
      {"ignore case", "abcabc", "BC", 1, true, 2},
      {"ignore case folds letters only", "[x", "{X", 1, true, 0},
      {"missing", "abc", "x", 1, false, 0},
      {"empty is found at the start", "abc", "", 2, false, 2},
      {"empty at the end", "abc", "", 4, false, 4},
      {"never inside a character", kAh + kWide, kWide, 1, false, 3},
      {"trail byte is no letter", "x" + kTrailA, "A", 1, false, 0},
      {"trail byte not folded", "x" + kTrailA, "a", 1, true, 0},
      {"double-byte needle", "ab" + kZhong + "c", kZhong + "c", 1, false, 3},
      {"double-byte bytes compare exactly", "\xD6\x61", "\xD6\x41", 1, true, 0},
      {"start inside a character moves on", kZhong + "x", "\xD0x", 2, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::FindText(c.text, c.what, c.start, c.ignoreCase), c.expected) << c.name;
}

// FindTextLast returns the last match that starts no later than start. In "k: x: y" the matches
// begin at 2 and 5, so a start of 4 gives 2 and a start of 1 gives nothing.
TEST(TextOps, FindTextLastCases) {
  const FindCase cases[] = {
      {"whole text", "k: x: y", ": ", 7, false, 5},
      {"start limit excludes the later one", "k: x: y", ": ", 4, false, 2},
      {"nothing starts early enough", "k: x: y", ": ", 1, false, 0},
      {"ignore case", "aXbx", "X", 4, true, 4},
      {"never inside a character", kAh + kWide, kWide, 4, false, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::FindTextLast(c.text, c.what, c.start, c.ignoreCase), c.expected) << c.name;
}

TEST(TextOps, TrimTextCases) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Only spaces and whole full-width spaces are trimmed; tabs, CR and LF stay.
  const Case cases[] = {
      {"  a b  ", "a b"},
      {kWide + "a" + kWide, "a"},
      {" " + kWide + " a " + kWide + kWide, "a"},
      {"\ta\r\n", "\ta\r\n"},
      {"", ""},
      {"   " + kWide, ""},
      {"x" + kAh, "x" + kAh},  // the trail byte A1 is no space
      {kAh + kWide, kAh},
      {"x\xA1", "x\xA1"},  // a lone A1 at the end stays
  };
  for (const auto& c : cases) EXPECT_EQ(text::TrimText(c.in), c.out) << c.in;
}

TEST(TextOps, SplitTextCases) {
  using List = std::vector<std::string>;
  struct Case {
    std::string text;
    std::string separator;
    List expected;
  };
  // A trailing separator leaves no empty last piece, yet a separator on its own still gives one
  // empty piece, and empty text gives none.
  const Case cases[] = {
      {"a; b", "; ", {"a", "b"}},
      {"; a", "; ", {"", "a"}},
      {"a; ; b", "; ", {"a", "", "b"}},
      {"a; ", "; ", {"a"}},
      {"; ", "; ", {""}},
      {"", "; ", {}},
      {"abc", "; ", {"abc"}},
      {"a;b", "; ", {"a;b"}},
      {"abc", "", {"abc"}},
      {"a\r\n\r\nb\r\n", "\r\n", {"a", "", "b"}},
      {kAh + "\xA1x", kWide, {kAh + "\xA1x"}},  // A1 A1 across a character edge
  };
  for (const auto& c : cases) EXPECT_EQ(text::SplitText(c.text, c.separator), c.expected) << c.text;
}

TEST(TextOps, EqualsIgnoreCaseCases) {
  EXPECT_TRUE(text::EqualsIgnoreCase("Set-Cookie", "set-COOKIE"));
  EXPECT_TRUE(text::EqualsIgnoreCase("", ""));
  EXPECT_FALSE(text::EqualsIgnoreCase("a", "ab"));
  EXPECT_FALSE(text::EqualsIgnoreCase("[", "{"));
  EXPECT_FALSE(text::EqualsIgnoreCase("\xD6\x41", "\xD6\x61"));
  EXPECT_TRUE(text::EqualsIgnoreCase(kZhong + "A", kZhong + "a"));
}

TEST(TextOps, ReplaceTextCases) {
  EXPECT_EQ(text::ReplaceText("aXbxc", "x", "-", true), "a-b-c");
  EXPECT_EQ(text::ReplaceText("aXbxc", "x", "-", false), "aXb-c");
  // Matches are replaced left to right without overlap, so "aa" in "aaa" is replaced once, leaving
  // "ba".
  EXPECT_EQ(text::ReplaceText("aaa", "aa", "b"), "ba");
  EXPECT_EQ(text::ReplaceText("abc", "", "-"), "abc");
  // The first x is the trail byte of the character D6 78, so only the standalone x is replaced.
  EXPECT_EQ(text::ReplaceText("\xD6\x78x", "x", "-"), "\xD6\x78-");
}

TEST(TextOps, CharLengthAt) {
  const std::string text = "a" + kZhong + "\xD6";
  EXPECT_EQ(text::CharLengthAt(text, 0), 1u);
  EXPECT_EQ(text::CharLengthAt(text, 1), 2u);
  EXPECT_EQ(text::CharLengthAt(text, 3), 1u);  // a lead byte at the very end stands alone
  EXPECT_EQ(text::CharLengthAt(text, 4), 0u);
}

}  // namespace
}  // namespace tplpush
