/*
 * Tests SubjectText, which turns GB18030 bytes into UTF-16 units, keeps the original bytes, and
 * maps a unit offset back to the byte where that unit's character starts. Each invalid or cut-off
 * lead byte becomes one U+FFFD. A four-byte character outside the BMP becomes a surrogate pair
 * whose two units share one byte offset. Any offset past the end maps to the byte length.
 */
#include "regex/subject_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tplpush::regex {
namespace {

TEST(SubjectText, UnitsAndByteOffsets) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
    std::vector<std::size_t> byteOfUnit;  // for unit offsets 0..units.size()
  };
  const Case cases[] = {
      {"ASCII", "ab", u"ab", {0, 1, 2}},
      {"two-byte",
       "a\xD6\xD0"
       "b",
       u"a\u4E2Db",
       {0, 1, 3, 4}},
      {"four-byte, two units",
       "\x95\x32\x82\x36"
       "x",
       u"\U00020000x",
       {0, 0, 4, 5}},
      {"four-byte in the BMP", "\x81\x30\x81\x30", u"\u0080", {0, 4}},
      {"invalid bytes",
       "\x80\xFF"
       "a",
       u"\uFFFD\uFFFDa",
       {0, 1, 2, 3}},
      {"stray lead byte", "\x81 \xD6", u"\uFFFD \uFFFD", {0, 1, 2, 3}},
      {"cut-off four-byte",
       "\x81\x30"
       "b",
       u"\uFFFD0b",
       {0, 1, 2, 3}},
      {"0 bytes", std::string("a\0b", 3), std::u16string(u"a\0b", 3), {0, 1, 2, 3}},
      {"empty", "", u"", {0}},
  };
  for (const auto& c : cases) {
    SubjectText text(c.bytes);
    EXPECT_EQ(text.units(), c.units) << c.name;
    EXPECT_EQ(text.bytes(), c.bytes) << c.name;
    // Both units of a surrogate pair map to the pair's first byte, which gives {0, 0, 4, 5} in the
    // four-byte case.
    for (std::size_t u = 0; u < c.byteOfUnit.size(); ++u)
      EXPECT_EQ(text.ByteOffset(u), c.byteOfUnit[u]) << c.name << " unit " << u;
    // Ten units past the end is still clamped to the byte count.
    EXPECT_EQ(text.ByteOffset(c.units.size() + 10), c.bytes.size()) << c.name;
  }
}

TEST(SubjectText, LongMixedTextMapsEveryCharacter) {
  // Enough characters to pass many checkpoints, with one- and two-unit
  // characters and invalid bytes mixed so that the two counts drift apart.
  const std::string pieces[] = {"a", "\xD6\xD0", "\x95\x32\x82\x36", "\x80", "\r\n"};
  const std::size_t pieceUnits[] = {1, 1, 2, 1, 2};
  std::string bytes;
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // unit, byte
  std::size_t unit = 0;
  for (int i = 0; i < 5000; ++i) {
    // (i * 7 + i / 3) % 5 picks pieces in an uneven order. i=1 gives 7 % 5 = 2, the four-byte
    // piece. i=2 gives 14 % 5 = 4, the CR LF piece. i=3 gives 22 % 5 = 2 again.
    std::size_t k = (i * 7 + i / 3) % 5;
    // Records where each piece starts, in units and in bytes, before the piece is appended.
    starts.push_back({unit, bytes.size()});
    bytes += pieces[k];
    unit += pieceUnits[k];
  }
  SubjectText text(bytes);
  ASSERT_EQ(text.units().size(), unit);
  // The first unit of every piece must map back to that piece's first byte.
  for (const auto& [u, b] : starts) ASSERT_EQ(text.ByteOffset(u), b) << u;
}

}  // namespace
}  // namespace tplpush::regex
