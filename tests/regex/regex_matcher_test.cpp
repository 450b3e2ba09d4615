/*
 * Tests regex::RegexMatcher on byte strings read as GB18030 text. Execute takes a pattern, a
 * subject and optional flags, and the Get* readers and Replace then read the result that Execute
 * stored. Unset options default to case-insensitive, multi-line and global. A pattern that does
 * not compile makes Execute return false and leaves every reader empty. Positions come back as
 * byte offsets into the original subject, even after multi-byte or invalid bytes, and the
 * subject's bytes come back unchanged through matches and Replace.
 */
#include "regex/regex_matcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace tplpush {
namespace {

// Characters by their GB18030 bytes.
const std::string kZhong = "\xD6\xD0";                 // 中
const std::string kWen = "\xCE\xC4";                   // 文
const std::string kYi = "\xD2\xD2";                    // 乙
const std::string kFourByte = "\x95\x32\x82\x36";      // U+20000, a surrogate pair in UTF-16
const std::string kQuoteMarker = "#\xD2\xFD\xBA\xC5";  // "#引号"
// Finds the charset a meta tag declares. The lazy `.+?` stops at the first `charset=`, the
// optional non-word character skips an opening quote, and group 1 takes the run of word characters
// and hyphens that follows.
const std::string kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// Returns where match `index` starts. Passing true as the third argument asks GetMatch to write
// the position. Starting from 12345 means a call that left the position unwritten would show up in
// the check.
std::int32_t MatchPosition(const regex::RegexMatcher& m, std::int32_t index) {
  std::int32_t position = 12345;
  m.GetMatch(index, position, true);
  return position;
}

TEST(RegexMatcher, DeclaredCharsetOfAPage) {
  struct Case {
    const char* name;
    std::string page;
    std::string charset;
  };
  const Case cases[] = {
      {"content type",
       "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n</head>",
       "utf-8"},
      {"quoted", "<html><head><meta charset=\"gbk\"></head>", "gbk"},
      {"case ignored", "<HTML><META CHARSET=GB2312>", "GB2312"},
      {"after double-byte text", "<title>" + kZhong + kWen + "</title><meta charset='big5'>", "big5"},
      {"no tag", "<html><head><title>x</title></head></html>", ""},
      {"empty page", "", ""},
  };
  for (const auto& c : cases) {
    regex::RegexMatcher m;
    // Execute returns true whenever the pattern compiles, even if nothing matches, so the no-tag
    // and empty-page cases pass here too.
    EXPECT_TRUE(m.Execute(kCharsetPattern, c.page)) << c.name;
    // GetSubMatch(1, 1) is group 1 of the first match. With no match it reads as the empty string,
    // which is why an empty expected charset also means a count of 0.
    EXPECT_EQ(m.GetSubMatch(1, 1), c.charset) << c.name;
    EXPECT_EQ(m.GetMatchCount(), c.charset.empty() ? 0 : 1) << c.name;
  }
}

TEST(RegexMatcher, PatternThatDoesNotCompile) {
  regex::RegexMatcher m;
  ASSERT_TRUE(m.Execute("a", "a"));
  // The unbalanced parenthesis fails to compile. The result of the earlier successful Execute is
  // then dropped, not kept, as the zero counts below show.
  EXPECT_FALSE(m.Execute("(a", "aaa"));
  EXPECT_EQ(m.GetMatchCount(), 0);
  EXPECT_EQ(m.GetMatch(1), "");
  EXPECT_EQ(m.GetSubMatch(1, 1), "");
  EXPECT_EQ(m.GetSubMatchCount(), 0);
  EXPECT_EQ(m.Replace("x"), "");
  EXPECT_EQ(m.GetPattern(), "(a");
  // After a failed compile the position of match 1 reads 0. Before any Execute it reads -2, as
  // BeforeAnyExecute checks.
  EXPECT_EQ(MatchPosition(m, 1), 0);
}

TEST(RegexMatcher, BeforeAnyExecute) {
  regex::RegexMatcher m;
  m.NoOperation();
  EXPECT_EQ(m.GetPattern(), "");
  EXPECT_EQ(m.Replace("x"), "");
  EXPECT_EQ(m.GetMatchCount(), 0);
  EXPECT_EQ(m.GetSubMatchCount(), 0);
  EXPECT_EQ(m.GetMatch(1), "");
  EXPECT_EQ(MatchPosition(m, 1), -2);
}

TEST(RegexMatcher, OptionsAndTheirDefaults) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string subject;
    // std::nullopt leaves an option at its default. The table pairs each default case with the
    // same case given an explicit value.
    std::optional<bool> caseSensitive;
    std::optional<bool> multiline;
    std::optional<bool> global;
    int count;
  };
  const std::nullopt_t none = std::nullopt;
  const Case cases[] = {
      {"case ignored by default", "abc", "ABC", none, none, none, 1},
      {"case sensitive", "abc", "ABC", true, none, none, 0},
      {"case sensitive given false", "abc", "ABC", false, none, none, 1},
      {"case folding beyond ASCII", "\xA6\xC1", "\xA6\xA1", none, none, none, 1},  // α / Α
      {"multi-line by default", "^b$", "a\nb\nc", none, none, none, 1},
      {"single line", "^b$", "a\nb\nc", none, false, none, 0},
      {"$ only at the very end", "a$", "a\n", none, false, none, 0},
      {"global by default", "a", "aXaXa", none, none, none, 3},
      {"first match only", "a", "aXaXa", none, none, false, 1},
      {"dot stops at a line feed", ".+", "ab\ncd", none, none, none, 2},
      {"dot takes a CR", "a.b", "a\rb", none, none, none, 1},
      {"\\w is ASCII", "\\w+", kZhong + "ab" + kZhong + "c", none, none, none, 2},
      {"\\d is ASCII", "\\d", "1\xA3\xB1", none, none, none, 1},  // full-width digit
      {"\\u escape", "\\u4e2d", "a" + kZhong, none, none, none, 1},
      {"double-byte pattern", kZhong + "+", kZhong + kZhong + "x" + kZhong, none, none, none, 2},
      {"empty matches, one per place", "x*", "abc", none, none, none, 4},
      {"empty class never matches", "a[]", "a", none, none, none, 0},
      {"backreference to an unset group", "(x)?\\1b", "b", none, none, none, 1},
  };
  for (const auto& c : cases) {
    regex::RegexMatcher m;
    EXPECT_TRUE(m.Execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global)) << c.name;
    // Worked counts from the table: `x*` on "abc" matches the empty string at offsets 0, 1, 2 and
    // 3, giving four matches. `.+` on "ab\ncd" gives "ab" and "cd" because the dot stops at the
    // line feed.
    EXPECT_EQ(m.GetMatchCount(), c.count) << c.name;
  }
}

TEST(RegexMatcher, QuoteMarker) {
  regex::RegexMatcher m;
  const std::string pattern = kQuoteMarker + "(.*?)" + kQuoteMarker;
  // The sixth argument turns on the marker: each kQuoteMarker in the pattern becomes a double
  // quote before matching, as GetPattern then reports.
  ASSERT_TRUE(m.Execute(pattern, "say \"hi\" and \"bye\"", std::nullopt, std::nullopt, std::nullopt, true));
  EXPECT_EQ(m.GetPattern(), "\"(.*?)\"");
  EXPECT_EQ(m.GetMatchCount(), 2);
  EXPECT_EQ(m.GetMatch(1), "\"hi\"");
  EXPECT_EQ(m.GetSubMatch(2, 1), "bye");

  // Without the sixth argument the marker stays literal. The pattern then looks for the marker
  // bytes themselves and finds none in this subject.
  ASSERT_TRUE(m.Execute(pattern, "say \"hi\""));
  EXPECT_EQ(m.GetPattern(), pattern);
  EXPECT_EQ(m.GetMatchCount(), 0);
}

TEST(RegexMatcher, PositionsAreExactByteOffsets) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string subject;
    std::int32_t matchIndex;
    std::string text;
    std::int32_t position;
  };
  const Case cases[] = {
      {"second of two", "b", "ab,ab", 2, "b", 4},
      {"first of two", "b", "ab,ab", 1, "b", 1},
      {"after a Chinese character", "b", kZhong + "ab", 1, "b", 3},
      {"after two Chinese characters", "b", kZhong + kWen + "b", 1, "b", 4},
      {"repeated text after double-byte text", "ab", kZhong + "abab", 2, "ab", 4},
      {"after a four-byte character", "x", kFourByte + "x", 1, "x", 4},
      {"a match that is double-byte", kWen, "a" + kZhong + kWen, 1, kWen, 3},
      {"an empty match keeps its place", "(?=c)", kZhong + "abc", 1, "", 4},
      {"after invalid bytes", "b",
       "\x80\xFF"
       "ab",
       1, "b", 3},
      {"after a stray lead byte", "b", "a\x81 b", 1, "b", 3},
      {"no such match", "b", "ab", 2, "", 0},
      {"index 0", "b", "ab", 0, "", 0},
      {"no such match in an empty subject", "b", "", 1, "", -2},
  };
  for (const auto& c : cases) {
    regex::RegexMatcher m;
    ASSERT_TRUE(m.Execute(c.pattern, c.subject)) << c.name;
    std::int32_t position = 12345;
    // Offsets count bytes of the original subject. For kZhong + "ab", b is at 3: two bytes for the
    // character, then one for a. Each invalid byte counts as one byte. An index of 0 or past the
    // last match gives "" at 0, except in an empty subject, where the position is -2.
    EXPECT_EQ(m.GetMatch(c.matchIndex, position, true), c.text) << c.name;
    EXPECT_EQ(position, c.position) << c.name;
  }
}

TEST(RegexMatcher, GroupsWithExactPositions) {
  regex::RegexMatcher m;
  // The subject has no x, so the second alternative matches kWen followed by b. Group 1 takes no
  // part, group 2 starts at byte 3 (after a and kZhong), and group 3 starts at 5.
  ASSERT_TRUE(m.Execute("(x)|(" + kWen + ")(b)", "a" + kZhong + kWen + "b"));
  EXPECT_EQ(m.GetSubMatchCount(), 3);
  struct Case {
    std::int32_t group;
    std::string text;
    std::int32_t position;
  };
  const Case cases[] = {
      {1, "", 0},  // took no part
      {2, kWen, 3}, {3, "b", 5}, {4, "", 0}, {0, "", 0},
  };
  // Group 4 does not exist, and group 0 is not taken as the whole match. Both read as "" at
  // position 0, the same as a group that took no part.
  for (const auto& c : cases) {
    std::int32_t position = 12345;
    EXPECT_EQ(m.GetSubMatch(1, c.group, position, true), c.text) << c.group;
    EXPECT_EQ(position, c.position) << c.group;
  }
  // With the last argument false, the position variable keeps the 77 it had.
  std::int32_t untouched = 77;
  EXPECT_EQ(m.GetSubMatch(1, 3, untouched, false), "b");
  EXPECT_EQ(untouched, 77);
}

TEST(RegexMatcher, SubMatchCountNeedsAMatch) {
  regex::RegexMatcher m;
  ASSERT_TRUE(m.Execute("(a)(b)?", "a"));
  EXPECT_EQ(m.GetSubMatchCount(), 2);
  ASSERT_TRUE(m.Execute("(a)(b)?", "x"));
  // The count is of groups in the stored result, so with no match it is 0 even though the pattern
  // has two groups.
  EXPECT_EQ(m.GetSubMatchCount(), 0);
}

TEST(RegexMatcher, ReplaceCases) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string subject;
    std::optional<bool> global;
    std::string replacement;
    std::string out;
  };
  const std::nullopt_t none = std::nullopt;
  const Case cases[] = {
      {"every match", "\\d+", "a1b22", none, "", "ab"},
      {"first match only", "\\d+", "a1b22", false, "", "ab22"},
      {"group references", "(\\w+)@(\\w+)", "x@y z@w", none, "$2@$1", "y@x w@z"},
      {"whole match", "\\d+", "a1b22", none, "<$&>", "a<1>b<22>"},
      {"dollar sign", "b", "abc", none, "$$", "a$c"},
      {"before and after", "b", "abc", none, "[$`|$']", "a[a|c]c"},
      {"no such group stays literal", "(b)", "abc", none, "$2$0", "a$2$0c"},
      {"two-digit group falls back to one digit", "(b)", "abc", none, "$10", "ab0c"},
      {"group that took no part", "(x)?b", "abc", none, "[$1]", "a[]c"},
      {"trailing dollar", "b", "abc", none, "$", "a$c"},
      {"double-byte text", "b", kZhong + "b" + kWen, none, kYi, kZhong + kYi + kWen},
      {"double-byte group", "(" + kZhong + ")(" + kWen + ")", "<" + kZhong + kWen + ">", none, "$2$1",
       "<" + kWen + kZhong + ">"},
      {"empty matches", "x*", "abc", none, "-", "-a-b-c-"},
      {"no match leaves the subject", "z", "abc", none, "-", "abc"},
      {"invalid bytes survive", "b",
       "\x80"
       "b\xFF",
       none, "c",
       "\x80"
       "c\xFF"},
      {"0 bytes survive", "b", std::string("a\0b\0c", 5), none, "B", std::string("a\0B\0c", 5)},
  };
  for (const auto& c : cases) {
    regex::RegexMatcher m;
    ASSERT_TRUE(m.Execute(c.pattern, c.subject, std::nullopt, std::nullopt, c.global)) << c.name;
    // `$n` is a group, `$&` the match, `$$` a dollar, and `` $` `` and `$'` the text before and
    // after. With one group, `$2` and `$0` stay literal and `$10` is `$1` followed by 0. A lone
    // trailing `$` is kept. For `x*` on "abc", one "-" goes in at each of the four empty matches.
    EXPECT_EQ(m.Replace(c.replacement), c.out) << c.name;
  }
  regex::RegexMatcher m;
  ASSERT_TRUE(m.Execute("b", "abc"));
  // Replace with no argument removes the match, leaving "ac".
  EXPECT_EQ(m.Replace(), "ac");
}

TEST(RegexMatcher, CopiesKeepTheirResult) {
  regex::RegexMatcher m;
  ASSERT_TRUE(m.Execute("(b)", "abab"));
  // The copy holds its own result. Re-running Execute on the source afterwards leaves the copy's
  // two matches and its pattern as they were.
  regex::RegexMatcher copy(m);
  ASSERT_TRUE(m.Execute("z", "zzz"));
  EXPECT_EQ(copy.GetMatchCount(), 2);
  EXPECT_EQ(copy.GetSubMatch(2, 1), "b");
  EXPECT_EQ(copy.GetPattern(), "(b)");
  // Assignment takes the source's current result, the three matches of z in "zzz".
  copy = m;
  EXPECT_EQ(copy.GetMatchCount(), 3);
}

TEST(RegexMatcher, RunawayBacktrackingEndsAsNoMatch) {
  regex::RegexMatcher m;
  // Nested quantifiers before a trailing "!" make the search try a great many ways to split the
  // a's. Execute still returns true and the search ends as zero matches.
  ASSERT_TRUE(m.Execute("(a+)+$", std::string(40, 'a') + "!"));
  EXPECT_EQ(m.GetMatchCount(), 0);
  ASSERT_TRUE(m.Execute("^(\\w+\\s?)*$", std::string(5000, 'x') + "!"));
  EXPECT_EQ(m.GetMatchCount(), 0);
  // A 200000-byte run through a repeated group likewise ends as no match, with Execute returning
  // normally.
  ASSERT_TRUE(m.Execute("(a|b)*\\d$", std::string(200000, 'a') + "!"));
  EXPECT_EQ(m.GetMatchCount(), 0);
}

TEST(RegexMatcher, HugeSubject) {
  std::string subject(20 * 1024 * 1024, 'x');
  // Every 1000th pair of bytes becomes kZhong, so two-byte characters are spread through 20 MiB of
  // ASCII and byte offsets must stay exact across all of them.
  for (std::size_t i = 0; i < subject.size(); i += 1000) subject.replace(i, 2, kZhong);
  subject += "needle" + kWen;
  regex::RegexMatcher m;
  ASSERT_TRUE(m.Execute("needle(.)", subject));
  ASSERT_EQ(m.GetMatchCount(), 1);
  std::int32_t position = 0;
  EXPECT_EQ(m.GetSubMatch(1, 1, position, true), kWen);
  // "needle" (6 bytes) and kWen (2 bytes) are appended. Group 1 therefore starts 2 bytes before
  // the end and the match 8 bytes before it.
  EXPECT_EQ(position, static_cast<std::int32_t>(subject.size() - 2));
  EXPECT_EQ(MatchPosition(m, 1), static_cast<std::int32_t>(subject.size() - 8));
}

TEST(RegexMatcher, ArbitraryBytesComeBackExactly) {
  std::string subject;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) subject += static_cast<char>(b);
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) subject += static_cast<char>(random() & 0xFF);

  regex::RegexMatcher m;
  // `[\s\S]` matches any one character, so the matches tile the subject. Replacing each with `$&`
  // must rebuild it byte for byte, invalid bytes included.
  ASSERT_TRUE(m.Execute("[\\s\\S]", subject));
  ASSERT_GT(m.GetMatchCount(), 0);
  EXPECT_EQ(m.Replace("$&"), subject);

  // Each match starts where the previous one ended.
  std::string joined;
  for (std::int32_t i = 1; i <= m.GetMatchCount(); ++i) {
    std::int32_t position = -1;
    std::string piece = m.GetMatch(i, position, true);
    ASSERT_EQ(position, static_cast<std::int32_t>(joined.size())) << i;
    joined += piece;
  }
  EXPECT_EQ(joined, subject);

  // A pattern made of a single 0xFF byte still compiles.
  ASSERT_TRUE(m.Execute("\xFF", subject));
  ASSERT_TRUE(m.Execute("a.b",
                        "a\x81\x30"
                        "b"));  // a cut-off four-byte character
  // The two bytes of the cut-off character read as two characters, so `a.b` cannot reach b and
  // `a..b` is needed.
  EXPECT_EQ(m.GetMatchCount(), 0);
  ASSERT_TRUE(m.Execute("a..b",
                        "a\x81\x30"
                        "b"));
  EXPECT_EQ(m.GetMatch(1),
            "a\x81\x30"
            "b");
}

}  // namespace
}  // namespace tplpush
