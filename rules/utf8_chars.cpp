/*
 * Decodes strict UTF-8 into code points, refusing the whole text on any bad byte, and sorts code
 * points into the classes the field rules test.
 */
#include "rules/utf8_chars.h"

namespace tplpush::rules {

std::optional<std::vector<char32_t>> CodePoints(std::string_view utf8) {
  std::vector<char32_t> points;
  points.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // A sequence cut off at the end refuses the whole text.
    if (i + length > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return std::nullopt;
    points.push_back(c);
    i += length;
  }
  return points;
}

bool IsHan(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A space and non-Han punctuation such as fullwidth marks count as symbols.
bool IsSymbol(char32_t c) { return !IsHan(c) && !IsAsciiLetter(c) && !IsAsciiDigit(c) && !IsControl(c); }

}  // namespace tplpush::rules
