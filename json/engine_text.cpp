/*
 * Converts between program text and the engine's text, which is CESU-8: each UTF-16 unit,
 * surrogate halves included, is encoded alone in one to three bytes. Pure-ASCII input passes
 * through unchanged both ways; other text goes through UTF-16.
 */
#include "json/engine_text.h"

#include <cstdint>
#include <cstring>

#include "text/encoding.h"
#include "text/utf.h"

namespace tplpush::json {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: a byte from 0x80 up sets its top bit.
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t any = 0;
  // memcpy reads words at any alignment; OR-ing every byte together and testing each top bit at
  // the end decides the answer, and empty input counts as ASCII.
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    any |= w[0] | w[1] | w[2] | w[3];
  }
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    any |= w;
  }
  for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080ull) == 0;
}

std::string EncodeCesu8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (char16_t u : utf16) {
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      // Surrogate halves land here too, so a character beyond U+FFFF takes six bytes, hence the
      // threefold reserve; 0x4E2D gives E4 B8 AD.
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::u16string DecodeCesu8(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while ((i = text::AppendAscii(out, in, i)) < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[i + k]); };
    if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && IsContinuation(at(1))) {
      out.push_back(static_cast<char16_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F)));
      i += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && i + 2 < n && IsContinuation(at(1)) && IsContinuation(at(2)) &&
               (b0 != 0xE0 || at(1) >= 0xA0)) {
      // E0 needs a second byte from A0, refusing overlong forms, while ED A0 to ED BF, the
      // surrogate halves, are accepted so CESU-8 pairs come back as separate units.
      out.push_back(static_cast<char16_t>(((b0 & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F)));
      i += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && i + 3 < n && IsContinuation(at(1)) && IsContinuation(at(2)) &&
               IsContinuation(at(3)) && (b0 != 0xF0 || at(1) >= 0x90) && (b0 != 0xF4 || at(1) <= 0x8F)) {
      // Plain four-byte UTF-8 is accepted too, bounded to U+10000 through U+10FFFF by the F0 and
      // F4 checks.
      text::AppendUtf16(
          out, ((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu));
      i += 4;
    } else {
      // A stray or cut-off byte yields one U+FFFD, and decoding resumes at the next byte.
      out.push_back(kReplacement);
      ++i;
    }
  }
  return out;
}

std::string ToEngineText(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  return EncodeCesu8(text::GbkToUtf16(text));
}

Text FromEngineText(std::string_view engineText) {
  if (IsAscii(engineText)) return Text(engineText);
  return text::Utf16ToGbk(DecodeCesu8(engineText));
}

}  // namespace tplpush::json
