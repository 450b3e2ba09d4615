#include "text/gb18030_fixups.h"

#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/iconv_handle.h"
#include "text/utf.h"

namespace tplpush::text {
namespace {

struct DecodeFix {
  std::string_view bytes;
  char32_t codePoint;
};

// Sorted by bytes: the sequences the C library reads differently from the
// standard, or rejects.
constexpr DecodeFix kDecodeFixes[] = {
    {"\x80", 0x20AC},
    {"\x82\x35\x90\x37", 0x9FB4},
    {"\x82\x35\x90\x38", 0x9FB5},
    {"\x82\x35\x90\x39", 0x9FB6},
    {"\x82\x35\x91\x30", 0x9FB7},
    {"\x82\x35\x91\x31", 0x9FB8},
    {"\x82\x35\x91\x32", 0x9FB9},
    {"\x82\x35\x91\x33", 0x9FBA},
    {"\x82\x35\x91\x34", 0x9FBB},
    {"\x84\x31\x82\x36", 0xFE10},
    {"\x84\x31\x82\x37", 0xFE11},
    {"\x84\x31\x82\x38", 0xFE12},
    {"\x84\x31\x82\x39", 0xFE13},
    {"\x84\x31\x83\x30", 0xFE14},
    {"\x84\x31\x83\x31", 0xFE15},
    {"\x84\x31\x83\x32", 0xFE16},
    {"\x84\x31\x83\x33", 0xFE17},
    {"\x84\x31\x83\x34", 0xFE18},
    {"\x84\x31\x83\x35", 0xFE19},
    {"\xA3\xA0", 0x3000},
    {"\xFE\x51", 0xE816},
    {"\xFE\x52", 0xE817},
    {"\xFE\x53", 0xE818},
    {"\xFE\x6C", 0xE831},
    {"\xFE\x76", 0xE83B},
    {"\xFE\x91", 0xE855},
};

struct EncodeFix {
  char32_t codePoint;
  std::string_view bytes;
};

// Sorted by code point: the characters the C library encodes differently
// from the standard, or not at all.
constexpr EncodeFix kEncodeFixes[] = {
    {0xE5E5, ""},
    {0xE78D, "\xA6\xD9"},
    {0xE78E, "\xA6\xDA"},
    {0xE78F, "\xA6\xDB"},
    {0xE790, "\xA6\xDC"},
    {0xE791, "\xA6\xDD"},
    {0xE792, "\xA6\xDE"},
    {0xE793, "\xA6\xDF"},
    {0xE794, "\xA6\xEC"},
    {0xE795, "\xA6\xED"},
    {0xE796, "\xA6\xF3"},
    {0xE816, "\xFE\x51"},
    {0xE817, "\xFE\x52"},
    {0xE818, "\xFE\x53"},
    {0xE81E, "\xFE\x59"},
    {0xE826, "\xFE\x61"},
    {0xE82B, "\xFE\x66"},
    {0xE82C, "\xFE\x67"},
    {0xE831, "\xFE\x6C"},
    {0xE832, "\xFE\x6D"},
    {0xE83B, "\xFE\x76"},
    {0xE843, "\xFE\x7E"},
    {0xE854, "\xFE\x90"},
    {0xE855, "\xFE\x91"},
    {0xE864, "\xFE\xA0"},
    {0x20087, "\x95\x32\x90\x31"},
    {0x20089, "\x95\x32\x90\x33"},
    {0x200CC, "\x95\x32\x97\x30"},
    {0x215D7, "\x95\x36\xB9\x37"},
    {0x2298F, "\x96\x30\xBA\x35"},
    {0x241FE, "\x96\x35\xB6\x30"},
};

bool InRange(unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// The length of the character at the start of `s` as the C library reads
// GB18030: 1, 2 or 4 bytes, or 0 where it rejects the first byte (it then
// goes on one byte later). Codes the fix table supplies count as characters.
std::size_t CharLength(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  if (b0 == 0x80 || b0 == 0xFF || s.size() < 2) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (InRange(b1, 0x40, 0x7E) || InRange(b1, 0x80, 0xFE)) return 2;
  if (!InRange(b1, 0x30, 0x39) || s.size() < 4) return 0;
  const auto b2 = static_cast<unsigned char>(s[2]);
  const auto b3 = static_cast<unsigned char>(s[3]);
  if (!InRange(b2, 0x81, 0xFE) || !InRange(b3, 0x30, 0x39)) return 0;
  const unsigned long pointer =
      (b0 - 0x81) * 12600UL + (b1 - 0x30) * 1260UL + (b2 - 0x81) * 10UL + (b3 - 0x30);
  return pointer <= 39419 || (pointer >= 189000 && pointer <= 1237575) ? 4 : 0;
}

// A cheap filter on the first two bytes: only these can start a sequence the
// fix table knows, so ordinary text never reaches the table.
bool MayNeedDecodeFix(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead == 0x80) return true;
  if (s.size() < 2) return false;
  const auto next = static_cast<unsigned char>(s[1]);
  switch (lead) {
    case 0x82:
      return next == 0x35;
    case 0x84:
      return next == 0x31;
    case 0xA3:
      return next == 0xA0;
    case 0xFE:
      return next >= 0x51 && next <= 0x91;
    default:
      return false;
  }
}

// An inclusive range of UTF-16 code units.
struct UnitRange {
  char16_t first;
  char16_t last;
};

bool InRanges(char16_t unit, std::span<const UnitRange> ranges) {
  for (const UnitRange& range : ranges)
    if (unit >= range.first && unit <= range.last) return true;
  return false;
}

// Whether some unit of `units` lies in one of `ranges`: eight code units at
// a time where SSE2 is there.
template <std::size_t N>
bool AnyUnitIn(std::u16string_view units, const UnitRange (&ranges)[N]) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // A unit is in a range when its distance above the first unit, saturated
  // down by the range's span, is zero.
  __m128i firsts[N];
  __m128i spans[N];
  for (std::size_t k = 0; k < N; ++k) {
    firsts[k] = _mm_set1_epi16(static_cast<short>(ranges[k].first));
    spans[k] = _mm_set1_epi16(static_cast<short>(ranges[k].last - ranges[k].first));
  }
  const __m128i zero = _mm_setzero_si128();
  __m128i found = zero;
  for (; i + 8 <= units.size(); i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
    for (std::size_t k = 0; k < N; ++k) {
      const __m128i beyond = _mm_subs_epu16(_mm_sub_epi16(v, firsts[k]), spans[k]);
      found = _mm_or_si128(found, _mm_cmpeq_epi16(beyond, zero));
    }
  }
  if (_mm_movemask_epi8(found) != 0) return true;
#endif
  for (; i < units.size(); ++i)
    if (InRanges(units[i], ranges)) return true;
  return false;
}

// Only these code units start a character the fix table knows: the
// private-use block U+E5E5-U+E864 and the high surrogates of U+20000-U+243FF.
constexpr UnitRange kEncodeFixStarts[] = {{0xE5E5, 0xE864}, {0xD840, 0xD850}};

bool MayNeedEncodeFix(char16_t unit) { return InRanges(unit, kEncodeFixStarts); }

// Whether some UTF-16 text holds a code unit MayNeedEncodeFix accepts.
bool MayNeedEncodeFixes(std::u16string_view units) { return AnyUnitIn(units, kEncodeFixStarts); }

// Whether the C library's reading of some text may hold a character the
// fix table reads differently: U+FFFD (where it rejected bytes), U+E5E5 (its
// reading of A3A0) or a character of U+20000-U+243FF (high surrogate
// D840-D850; among them its readings of FE51, FE52, FE53, FE6C, FE76 and
// FE91).
constexpr UnitRange kDecodeSuspects[] = {{0xD840, 0xD850}, {0xE5E5, 0xE5E5}, {0xFFFD, 0xFFFD}};

bool MayNeedDecodeFixes(std::u16string_view units) { return AnyUnitIn(units, kDecodeSuspects); }

std::u16string ToUnits(const std::string& utf16le) {
  std::u16string units(utf16le.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), utf16le.data(), units.size() * 2);
  return units;
}

// Converts pieces of input through one converter opened on first use.
class Pieces {
 public:
  Pieces(const char* to, const char* from, std::size_t skipUnit, std::string_view replacement)
      : to_(to), from_(from), skipUnit_(skipUnit), replacement_(replacement) {}

  void Convert(std::string_view in, std::string& out) {
    if (in.empty()) return;
    IconvHandle& cd = ThreadIconv(to_, from_);
    if (cd.valid()) IconvAppend(cd, in, skipUnit_, replacement_, out);
  }

 private:
  const char* to_;
  const char* from_;
  std::size_t skipUnit_;
  std::string_view replacement_;
};

}  // namespace

std::optional<Gb18030Decoded> Gb18030DecodeFix(std::string_view bytes) {
  if (bytes.empty() || !MayNeedDecodeFix(bytes)) return std::nullopt;
  for (const auto& fix : kDecodeFixes)
    if (bytes.substr(0, fix.bytes.size()) == fix.bytes)
      return Gb18030Decoded{fix.codePoint, fix.bytes.size()};
  return std::nullopt;
}

std::optional<std::string_view> Gb18030EncodeFix(char32_t codePoint) {
  for (const auto& fix : kEncodeFixes)
    if (fix.codePoint == codePoint) return fix.bytes;
  return std::nullopt;
}

namespace {

// The reading of text the fix table may concern: the characters walked as
// the C library reads them (see CharLength), the fixed ones read from the
// table and the runs between them converted by the C library.
std::u16string DecodeWalking(std::string_view bytes) {
  Pieces pieces("UTF-16LE", "GB18030", 1, std::string_view("\xFD\xFF", 2));
  std::string converted;
  converted.reserve(bytes.size() * 2 + 16);
  std::size_t runStart = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    bool candidate = b == 0x80;
    if (b != 0x80 && b != 0xFF && i + 1 < n) {
      const unsigned next = p[i + 1];
      if (next >= 0x40 && next != 0x7F && next != 0xFF) {
        length = 2;
        candidate = (b == 0xA3 && next == 0xA0) || (b == 0xFE && next >= 0x51 && next <= 0x91);
      } else if (next >= 0x30 && next <= 0x39) {
        length = CharLength(bytes.substr(i));
        candidate = length == 4 && ((b == 0x82 && next == 0x35) || (b == 0x84 && next == 0x31));
      }
    }
    if (candidate) {
      if (auto fix = Gb18030DecodeFix(bytes.substr(i))) {
        pieces.Convert(bytes.substr(runStart, i - runStart), converted);
        std::u16string units;
        AppendUtf16(units, fix->codePoint);
        converted.append(reinterpret_cast<const char*>(units.data()), units.size() * 2);
        i += fix->length;
        runStart = i;
        continue;
      }
    }
    i += length == 0 ? 1 : length;
  }
  pieces.Convert(bytes.substr(runStart), converted);
  return ToUnits(converted);
}

}  // namespace

std::u16string Gb18030ToUtf16(std::string_view bytes) {
  // The C library's reading stands unless it holds a suspect character;
  // ordinary text costs one extra pass over the result.
  IconvHandle& cd = ThreadIconv("UTF-16LE", "GB18030");
  if (!cd.valid()) return {};
  std::string converted;
  converted.reserve(bytes.size() * 2 + 16);
  IconvAppend(cd, bytes, 1, std::string_view("\xFD\xFF", 2), converted);
  std::u16string units = ToUnits(converted);
  if (!MayNeedDecodeFixes(units)) return units;
  return DecodeWalking(bytes);
}

std::string Utf16ToGb18030(std::u16string_view units) {
  Pieces pieces("GB18030", "UTF-16LE", 2, "?");
  std::string out;
  out.reserve(units.size() * 2 + 16);
  auto runBytes = [&](std::size_t from, std::size_t to) {
    return std::string_view(reinterpret_cast<const char*>(units.data() + from), (to - from) * 2);
  };
  std::size_t runStart = 0;
  // Text without a candidate is one run, unwalked.
  for (std::size_t i = MayNeedEncodeFixes(units) ? 0 : units.size(); i < units.size(); ++i) {
    if (!MayNeedEncodeFix(units[i])) continue;
    char32_t cp = units[i];
    std::size_t length = 1;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) continue;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      length = 2;
    }
    auto fix = Gb18030EncodeFix(cp);
    if (!fix) {
      i += length - 1;
      continue;
    }
    pieces.Convert(runBytes(runStart, i), out);
    out.append(fix->empty() ? std::string_view("?") : *fix);
    i += length - 1;
    runStart = i + 1;
  }
  pieces.Convert(runBytes(runStart, units.size()), out);
  return out;
}

}  // namespace tplpush::text
