// GB18030 against the Encoding Standard: the characters the C library's older
// tables get wrong, as a table, and a sweep over every two-byte and four-byte
// code and every code point through the program's conversions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "text/encoding.h"

namespace tplpush {
namespace {

// Renders each byte as two upper-case hex digits, so failure messages and traces show a code as
// text such as "A6D9" rather than as raw bytes.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Encodes one code point as UTF-16: one unit below 0x10000, otherwise a surrogate pair. For
// U+1F389, 0xF389 >> 10 is 0x3C and 0xF389 & 0x3FF is 0x389, which gives D83C DF89.
void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  }
}

std::u16string Utf16(char32_t cp) {
  std::u16string out;
  AppendUtf16(cp, out);
  return out;
}

// Joins a high surrogate with a following low one into one code point. A surrogate without its
// partner is kept as its own value rather than dropped.
std::vector<char32_t> CodePoints(std::u16string_view units) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(u);
  }
  return out;
}

// The standard's four-byte ranges: pointer and first code point of each range.
constexpr std::pair<unsigned long, char32_t> kRanges[] = {
    {0, 0x0080},     {36, 0x00A5},    {38, 0x00A9},    {45, 0x00B2},    {50, 0x00B8},    {81, 0x00D8},
    {89, 0x00E2},    {95, 0x00EB},    {96, 0x00EE},    {100, 0x00F4},   {103, 0x00F8},   {104, 0x00FB},
    {105, 0x00FD},   {109, 0x0102},   {126, 0x0114},   {133, 0x011C},   {148, 0x012C},   {172, 0x0145},
    {175, 0x0149},   {179, 0x014E},   {208, 0x016C},   {306, 0x01CF},   {307, 0x01D1},   {308, 0x01D3},
    {309, 0x01D5},   {310, 0x01D7},   {311, 0x01D9},   {312, 0x01DB},   {313, 0x01DD},   {341, 0x01FA},
    {428, 0x0252},   {443, 0x0262},   {544, 0x02C8},   {545, 0x02CC},   {558, 0x02DA},   {741, 0x03A2},
    {742, 0x03AA},   {749, 0x03C2},   {750, 0x03CA},   {805, 0x0402},   {819, 0x0450},   {820, 0x0452},
    {7922, 0x2011},  {7924, 0x2017},  {7925, 0x201A},  {7927, 0x201E},  {7934, 0x2027},  {7943, 0x2031},
    {7944, 0x2034},  {7945, 0x2036},  {7950, 0x203C},  {8062, 0x20AD},  {8148, 0x2104},  {8149, 0x2106},
    {8152, 0x210A},  {8164, 0x2117},  {8174, 0x2122},  {8236, 0x216C},  {8240, 0x217A},  {8262, 0x2194},
    {8264, 0x219A},  {8374, 0x2209},  {8380, 0x2210},  {8381, 0x2212},  {8384, 0x2216},  {8388, 0x221B},
    {8390, 0x2221},  {8392, 0x2224},  {8393, 0x2226},  {8394, 0x222C},  {8396, 0x222F},  {8401, 0x2238},
    {8406, 0x223E},  {8416, 0x2249},  {8419, 0x224D},  {8424, 0x2253},  {8437, 0x2262},  {8439, 0x2268},
    {8445, 0x2270},  {8482, 0x2296},  {8485, 0x229A},  {8496, 0x22A6},  {8521, 0x22C0},  {8603, 0x2313},
    {8936, 0x246A},  {8946, 0x249C},  {9046, 0x254C},  {9050, 0x2574},  {9063, 0x2590},  {9066, 0x2596},
    {9076, 0x25A2},  {9092, 0x25B4},  {9100, 0x25BE},  {9108, 0x25C8},  {9111, 0x25CC},  {9113, 0x25D0},
    {9131, 0x25E6},  {9162, 0x2607},  {9164, 0x260A},  {9218, 0x2641},  {9219, 0x2643},  {11329, 0x2E82},
    {11331, 0x2E85}, {11334, 0x2E89}, {11336, 0x2E8D}, {11346, 0x2E98}, {11361, 0x2EA8}, {11363, 0x2EAB},
    {11366, 0x2EAF}, {11370, 0x2EB4}, {11372, 0x2EB8}, {11375, 0x2EBC}, {11389, 0x2ECB}, {11682, 0x2FFC},
    {11686, 0x3004}, {11687, 0x3018}, {11692, 0x301F}, {11694, 0x302A}, {11714, 0x303F}, {11716, 0x3094},
    {11723, 0x309F}, {11725, 0x30F7}, {11730, 0x30FF}, {11736, 0x312A}, {11982, 0x322A}, {11989, 0x3232},
    {12102, 0x32A4}, {12336, 0x3390}, {12348, 0x339F}, {12350, 0x33A2}, {12384, 0x33C5}, {12393, 0x33CF},
    {12395, 0x33D3}, {12397, 0x33D6}, {12510, 0x3448}, {12553, 0x3474}, {12851, 0x359F}, {12962, 0x360F},
    {12973, 0x361B}, {13738, 0x3919}, {13823, 0x396F}, {13919, 0x39D1}, {13933, 0x39E0}, {14080, 0x3A74},
    {14298, 0x3B4F}, {14585, 0x3C6F}, {14698, 0x3CE1}, {15583, 0x4057}, {15847, 0x4160}, {16318, 0x4338},
    {16434, 0x43AD}, {16438, 0x43B2}, {16481, 0x43DE}, {16729, 0x44D7}, {17102, 0x464D}, {17122, 0x4662},
    {17315, 0x4724}, {17320, 0x472A}, {17402, 0x477D}, {17418, 0x478E}, {17859, 0x4948}, {17909, 0x497B},
    {17911, 0x497E}, {17915, 0x4984}, {17916, 0x4987}, {17936, 0x499C}, {17939, 0x49A0}, {17961, 0x49B8},
    {18664, 0x4C78}, {18703, 0x4CA4}, {18814, 0x4D1A}, {18962, 0x4DAF}, {19043, 0x9FA6}, {33469, 0xE76C},
    {33470, 0xE7C8}, {33471, 0xE7E7}, {33484, 0xE815}, {33485, 0xE819}, {33490, 0xE81F}, {33497, 0xE827},
    {33501, 0xE82D}, {33505, 0xE833}, {33513, 0xE83C}, {33520, 0xE844}, {33536, 0xE856}, {33550, 0xE865},
    {37845, 0xF92D}, {37921, 0xF97A}, {37948, 0xF996}, {38029, 0xF9E8}, {38038, 0xF9F2}, {38064, 0xFA10},
    {38065, 0xFA12}, {38066, 0xFA15}, {38069, 0xFA19}, {38075, 0xFA22}, {38076, 0xFA25}, {38078, 0xFA2A},
    {39108, 0xFE32}, {39109, 0xFE45}, {39113, 0xFE53}, {39114, 0xFE58}, {39115, 0xFE67}, {39116, 0xFE6C},
    {39265, 0xFF5F}, {39394, 0xFFE6},
};

// Maps a four-byte pointer to its code point. Pointers from 189000 on run straight through the
// supplementary planes, and pointer 7457 is handled alone. Otherwise the last range whose pointer
// is not above the given one is taken and the offset into it is added, so pointer 37 falls in {36,
// 0x00A5} and gives 0x00A6.
char32_t RangesCodePoint(unsigned long pointer) {
  if (pointer >= 189000) return static_cast<char32_t>(0x10000 + pointer - 189000);
  if (pointer == 7457) return 0xE7C7;
  const auto* range = std::begin(kRanges);
  for (const auto& r : kRanges)
    if (r.first <= pointer) range = &r;
  return range->second + static_cast<char32_t>(pointer - range->first);
}

// Does the inverse of RangesCodePoint by choosing the last range whose first code point is not
// above cp. U+0080 gives pointer 0 and U+10000 gives 189000.
unsigned long RangesPointer(char32_t cp) {
  if (cp >= 0x10000) return 189000 + (cp - 0x10000);
  if (cp == 0xE7C7) return 7457;
  const auto* range = std::begin(kRanges);
  for (const auto& r : kRanges)
    if (r.second <= cp) range = &r;
  return range->first + (cp - range->second);
}

// Splits the pointer in mixed radix 10, 126, 10 below the first byte. Pointer 0 becomes 81 30 81
// 30, and pointer 189000 becomes 90 30 81 30 (189000 / 12600 = 15, so the first byte is 0x81 +
// 15).
std::string FourBytes(unsigned long pointer) {
  std::string out(4, '\0');
  out[0] = static_cast<char>(0x81 + pointer / 12600);
  out[1] = static_cast<char>(0x30 + pointer / 1260 % 10);
  out[2] = static_cast<char>(0x81 + pointer / 10 % 126);
  out[3] = static_cast<char>(0x30 + pointer % 10);
  return out;
}

// Uses 190 trail values per lead byte and skips 0x7F, so pointer 62 ends in 0x7E, pointer 63 ends
// in 0x80, and pointer 190 is 82 40.
std::string TwoBytes(unsigned pointer) {
  unsigned trail = pointer % 190;
  return {static_cast<char>(0x81 + pointer / 190), static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}

// ---- The points the C library's tables get wrong, as the standard maps them.

enum class Way { kBoth, kDecode, kEncode };

// One row of kPoints: the bytes, the code point, and which directions the row checks.
struct Point {
  std::string_view bytes;
  char32_t codePoint;
  // kBoth checks both directions, kDecode checks only bytes to code point, and kEncode checks only
  // code point to bytes.
  Way way;
};

// kDecode: another code for the character exists and is the one encoded.
// kEncode: the standard's one-way mapping of a private-use point to the code
// that used to carry it; "?" where the character has no code at all.
constexpr Point kPoints[] = {
    // Four-byte codes of characters the 2022 edition also gave two-byte codes.
    {"\x82\x35\x90\x37", 0x9FB4, Way::kDecode},
    {"\x82\x35\x90\x38", 0x9FB5, Way::kDecode},
    {"\x82\x35\x90\x39", 0x9FB6, Way::kDecode},
    {"\x82\x35\x91\x30", 0x9FB7, Way::kDecode},
    {"\x82\x35\x91\x31", 0x9FB8, Way::kDecode},
    {"\x82\x35\x91\x32", 0x9FB9, Way::kDecode},
    {"\x82\x35\x91\x33", 0x9FBA, Way::kDecode},
    {"\x82\x35\x91\x34", 0x9FBB, Way::kDecode},
    {"\x84\x31\x82\x36", 0xFE10, Way::kDecode},
    {"\x84\x31\x82\x37", 0xFE11, Way::kDecode},
    {"\x84\x31\x82\x38", 0xFE12, Way::kDecode},
    {"\x84\x31\x82\x39", 0xFE13, Way::kDecode},
    {"\x84\x31\x83\x30", 0xFE14, Way::kDecode},
    {"\x84\x31\x83\x31", 0xFE15, Way::kDecode},
    {"\x84\x31\x83\x32", 0xFE16, Way::kDecode},
    {"\x84\x31\x83\x33", 0xFE17, Way::kDecode},
    {"\x84\x31\x83\x34", 0xFE18, Way::kDecode},
    {"\x84\x31\x83\x35", 0xFE19, Way::kDecode},
    // Their two-byte codes.
    {"\xA6\xD9", 0xFE10, Way::kBoth},
    {"\xA6\xDA", 0xFE12, Way::kBoth},
    {"\xA6\xDB", 0xFE11, Way::kBoth},
    {"\xA6\xDC", 0xFE13, Way::kBoth},
    {"\xA6\xDD", 0xFE14, Way::kBoth},
    {"\xA6\xDE", 0xFE15, Way::kBoth},
    {"\xA6\xDF", 0xFE16, Way::kBoth},
    {"\xA6\xEC", 0xFE17, Way::kBoth},
    {"\xA6\xED", 0xFE18, Way::kBoth},
    {"\xA6\xF3", 0xFE19, Way::kBoth},
    {"\xFE\x59", 0x9FB4, Way::kBoth},
    {"\xFE\x61", 0x9FB5, Way::kBoth},
    {"\xFE\x66", 0x9FB6, Way::kBoth},
    {"\xFE\x67", 0x9FB7, Way::kBoth},
    {"\xFE\x6D", 0x9FB8, Way::kBoth},
    {"\xFE\x7E", 0x9FB9, Way::kBoth},
    {"\xFE\x90", 0x9FBA, Way::kBoth},
    {"\xFE\xA0", 0x9FBB, Way::kBoth},
    // The private-use points those codes carried before.
    {"\xA6\xD9", 0xE78D, Way::kEncode},
    {"\xA6\xDA", 0xE78E, Way::kEncode},
    {"\xA6\xDB", 0xE78F, Way::kEncode},
    {"\xA6\xDC", 0xE790, Way::kEncode},
    {"\xA6\xDD", 0xE791, Way::kEncode},
    {"\xA6\xDE", 0xE792, Way::kEncode},
    {"\xA6\xDF", 0xE793, Way::kEncode},
    {"\xA6\xEC", 0xE794, Way::kEncode},
    {"\xA6\xED", 0xE795, Way::kEncode},
    {"\xA6\xF3", 0xE796, Way::kEncode},
    {"\xFE\x59", 0xE81E, Way::kEncode},
    {"\xFE\x61", 0xE826, Way::kEncode},
    {"\xFE\x66", 0xE82B, Way::kEncode},
    {"\xFE\x67", 0xE82C, Way::kEncode},
    {"\xFE\x6D", 0xE832, Way::kEncode},
    {"\xFE\x7E", 0xE843, Way::kEncode},
    {"\xFE\x90", 0xE854, Way::kEncode},
    {"\xFE\xA0", 0xE864, Way::kEncode},
    // Private-use points that keep their two-byte codes.
    {"\xFE\x51", 0xE816, Way::kBoth},
    {"\xFE\x52", 0xE817, Way::kBoth},
    {"\xFE\x53", 0xE818, Way::kBoth},
    {"\xFE\x6C", 0xE831, Way::kBoth},
    {"\xFE\x76", 0xE83B, Way::kBoth},
    {"\xFE\x91", 0xE855, Way::kBoth},
    // ... so the characters the C library puts there take four bytes.
    {"\x95\x32\x90\x31", 0x20087, Way::kBoth},
    {"\x95\x32\x90\x33", 0x20089, Way::kBoth},
    {"\x95\x32\x97\x30", 0x200CC, Way::kBoth},
    {"\x95\x36\xB9\x37", 0x215D7, Way::kBoth},
    {"\x96\x30\xBA\x35", 0x2298F, Way::kBoth},
    {"\x96\x35\xB6\x30", 0x241FE, Way::kBoth},
    // A3A0 is the ideographic space (encoded A1A1); U+E5E5 has no code.
    {"\xA3\xA0", 0x3000, Way::kDecode},
    {"\xA1\xA1", 0x3000, Way::kBoth},
    {"?", 0xE5E5, Way::kEncode},
    // The single byte 0x80 is the euro sign (encoded A2E3).
    {"\x80", 0x20AC, Way::kDecode},
    {"\xA2\xE3", 0x20AC, Way::kBoth},
};

// Each row is checked alone and again framed by "a" in front and a two-byte character and "z"
// behind. A code read with too many or too few bytes therefore shows up as a wrong neighbour, and
// the UTF-8 routes must agree with the UTF-16 ones.
TEST(Gb18030Test, PointsTheCLibraryGetsWrongMapAsTheStandardSays) {
  for (const auto& p : kPoints) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(p.codePoint) << " "
                                    << Hex(p.bytes));
    if (p.way != Way::kEncode) {
      EXPECT_EQ(text::GbkToUtf16(p.bytes), Utf16(p.codePoint));
      // Inside other text too, and through the terminated byte routines.
      std::string framed = "a" + std::string(p.bytes) + "\xD6\xD0z";
      EXPECT_EQ(text::GbkToUtf16(framed), u"a" + Utf16(p.codePoint) + u"\u4E2Dz");
      EXPECT_EQ(text::GbkToUtf8(framed), text::Utf16ToUtf8(u"a" + Utf16(p.codePoint) + u"\u4E2Dz"));
    }
    if (p.way != Way::kDecode) {
      // Compared as hex so that a mismatch prints readable codes.
      EXPECT_EQ(Hex(text::Utf16ToGbk(Utf16(p.codePoint))), Hex(p.bytes));
      std::u16string framed = u"a" + Utf16(p.codePoint) + u"\u4E2Dz";
      EXPECT_EQ(Hex(text::Utf16ToGbk(framed)), Hex("a" + std::string(p.bytes) + "\xD6\xD0z"));
      EXPECT_EQ(Hex(text::Utf8ToGbk(text::Utf16ToUtf8(framed))),
                Hex("a" + std::string(p.bytes) + "\xD6\xD0z"));
    }
  }
}

// U+FE10's four-byte code must come back as its two-byte code A6D9, and the private-use U+E816
// must keep FE51, under the ANSI, GBK and 54936 code pages alike. The zero unit at the end stops
// the encoder, so no terminator shows in the bytes.
TEST(Gb18030Test, EveryCodePageRoutineUsesTheCorrections) {
  const Bytes gb = {0x84, 0x31, 0x82, 0x36, 0xFE, 0x51};  // U+FE10 U+E816
  const Bytes utf16 = {0x10, 0xFE, 0x16, 0xE8, 0, 0};
  for (unsigned codePage : {text::kCodePageAnsi, text::kCodePageGbk, 54936u}) {
    SCOPED_TRACE(codePage);
    EXPECT_EQ(text::CodePageToUnicode(gb, codePage), utf16);
    EXPECT_EQ(text::UnicodeToCodePage(utf16, codePage), Bytes({0xA6, 0xD9, 0xFE, 0x51}));
  }
  EXPECT_EQ(text::UnicodeToGbk(utf16), "\xA6\xD9\xFE\x51");
}

TEST(Gb18030Test, MalformedInputAroundTheCorrectionsStillBecomesReplacements) {
  // A truncated four-byte code, a lead byte without its trail, and a
  // four-byte code out of range each give U+FFFD per rejected byte, and the
  // corrected codes after them still read right.
  EXPECT_EQ(text::GbkToUtf16("\x84\x31\x82 \xFE\x51"), u"\uFFFD1\uFFFD \uE816");
  // 0xFE followed by a space is a lead byte without a trail.
  EXPECT_EQ(text::GbkToUtf16("\xFE \x84\x31\x82\x36"), u"\uFFFD \uFE10");
  // 84 31 A5 30 works out to pointer 3 × 12600 + 1 × 1260 + 36 × 10 + 0 = 39420, one past 39419,
  // the last four-byte pointer below the supplementary planes. So 0x84 is rejected and "1" stays,
  // then A5 takes no 0x30 trail and "0" stays, and the lone 0x80 reads as the euro sign.
  EXPECT_EQ(text::GbkToUtf16("\x84\x31\xA5\x30\x80"), u"\uFFFD1\uFFFD0\u20AC");
  // The text ends after three bytes, so 0x82 and 0x90 each become U+FFFD on either side of the
  // ASCII "5".
  EXPECT_EQ(text::GbkToUtf16("\x82\x35\x90"), u"\uFFFD5\uFFFD");
  // A lone high surrogate encodes as "?", and U+E78D still takes its one-way mapping to A6D9.
  EXPECT_EQ(text::Utf16ToGbk(std::u16string(u"\xD840") + u"x\uE78D"), "?x\xA6\xD9");
}

// ---- The sweep.

TEST(Gb18030Test, EveryCodeDecodesAndEveryCodePointRoundTrips) {
  // Two-byte codes: each reads as one character, and that character encodes
  // back to the code (U+3000 to its first code, A1A1).
  std::string twoByte;
  // 23940 is 126 lead bytes times 190 trails. All the codes are joined and decoded in a single
  // call.
  for (unsigned pointer = 0; pointer < 23940; ++pointer) twoByte += TwoBytes(pointer);
  std::vector<char32_t> index = CodePoints(text::GbkToUtf16(twoByte));
  // One code point per code shows that no code was split, merged or dropped.
  ASSERT_EQ(index.size(), 23940u);
  std::map<char32_t, unsigned> firstPointer;
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    ASSERT_NE(index[pointer], U'\uFFFD') << Hex(TwoBytes(pointer));
    // emplace leaves an existing entry alone, so a code point reached twice keeps its lower
    // pointer. For U+3000 that is A1A1 (pointer 6176) rather than A3A0 (pointer 6555).
    firstPointer.emplace(index[pointer], pointer);
  }
  EXPECT_EQ(firstPointer.size(), 23940u - 1) << "only U+3000 has two codes";

  // Four-byte codes: each reads as the ranges say.
  std::string fourByte;
  std::vector<char32_t> expected;
  // Walks pointers 0 to 39419, the last that maps below the supplementary planes (0xFFE6 + 25 =
  // 0xFFFF). It then jumps to 189000 and runs to 1237575, which is 189000 + 0x10FFFF - 0x10000.
  for (unsigned long pointer = 0; pointer <= 1237575; pointer = pointer == 39419 ? 189000 : pointer + 1) {
    fourByte += FourBytes(pointer);
    expected.push_back(RangesCodePoint(pointer));
  }
  std::vector<char32_t> decoded = CodePoints(text::GbkToUtf16(fourByte));
  ASSERT_EQ(decoded.size(), expected.size());
  int failures = 0;
  // The failure count caps the report at 20 mismatches, so one wrong range adds at most 20
  // failures.
  for (std::size_t i = 0; i < expected.size() && failures < 20; ++i)
    if (decoded[i] != expected[i]) {
      ++failures;
      ADD_FAILURE() << Hex(fourByte.substr(i * 4, 4)) << " -> U+" << std::hex
                    << static_cast<unsigned>(decoded[i]);
    }

  // Every code point encodes as the standard's encoder does -- two bytes when
  // the index has it, else four by the ranges -- and decodes back, except the
  // one-way private-use points and U+E5E5 (in the table above).
  std::u16string all;
  std::string expectedBytes;
  std::vector<char32_t> swept;
  // Starts at 0x80 because lower code points are single bytes. Surrogates cannot stand alone in
  // UTF-16, and U+E5E5 and the listed private-use points are one-way or have no code, so none of
  // them could round-trip.
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xE5E5) continue;
    if ((cp >= 0xE78D && cp <= 0xE796) || cp == 0xE81E || cp == 0xE826 || cp == 0xE82B || cp == 0xE82C ||
        cp == 0xE832 || cp == 0xE843 || cp == 0xE854 || cp == 0xE864)
      continue;
    AppendUtf16(cp, all);
    auto two = firstPointer.find(cp);
    expectedBytes += two != firstPointer.end() ? TwoBytes(two->second) : FourBytes(RangesPointer(cp));
    swept.push_back(cp);
  }
  // Encodes the whole sweep in one call. Only when the result differs is each code point encoded
  // alone, to name up to 20 that go wrong.
  std::string encoded = text::Utf16ToGbk(all);
  if (encoded != expectedBytes) {
    failures = 0;
    for (char32_t cp : swept) {
      auto two = firstPointer.find(cp);
      std::string want = two != firstPointer.end() ? TwoBytes(two->second) : FourBytes(RangesPointer(cp));
      std::string got = text::Utf16ToGbk(Utf16(cp));
      if (got != want && ++failures <= 20)
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " -> " << Hex(got) << ", want "
                      << Hex(want);
    }
    ADD_FAILURE() << "encoding differs";
  }
  // The encoder's own output, not expectedBytes, is decoded here, so the round trip is still
  // checked even when the comparison above failed.
  EXPECT_TRUE(CodePoints(text::GbkToUtf16(encoded)) == swept) << "a code point does not round-trip";
}

}  // namespace
}  // namespace tplpush
