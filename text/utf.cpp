/*
 * Converts between UTF-8 and UTF-16 with explicit range checks. DecodeUtf8 copies ASCII runs
 * through AppendAscii, decodes each multi-byte sequence into a code point and hands it to
 * AppendUtf16. EncodeUtf8 joins surrogate pairs into code points and writes them with AppendUtf8.
 * Neither direction fails; bad input turns into U+FFFD.
 */
#include "text/utf.h"

namespace tplpush::text {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Takes a code point no larger than U+10FFFF, which is the most DecodeUtf8 or EncodeUtf8 produce,
// and picks the 1-4 byte form by its range.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // After the subtraction, the 20 remaining bits split into a high and a low half of ten bits
    // each.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::size_t AppendAscii(std::u16string& out, std::string_view in, std::size_t at) {
  for (; at < in.size() && static_cast<unsigned char>(in[at]) < 0x80; ++at) out.push_back(in[at]);
  return at;
}

std::u16string DecodeUtf8(std::string_view in) {
  std::u16string out;
  // UTF-16 never needs more code units than the UTF-8 had bytes, so this reserve is enough.
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while ((i = AppendAscii(out, in, i)) < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    int extra;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong two-byte forms; F5-FF and
    // stray continuation bytes fall to the one-byte replacement below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, cp = b0 & 0x0F;
      // E0 needs A0 or above next to rule out overlong three-byte forms. Likewise F0 needs 90 and
      // F4 at most 8F, which keeps four-byte forms between U+10000 and U+10FFFF.
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(in[j]);
      const unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
      if (b < min || b > max) {
        ok = false;
        break;
      }
      // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      out.push_back(kReplacement);  // the maximal invalid subpart is i..j-1
      // j stops on the offending byte without consuming it, so E2 82 41 gives one U+FFFD and then
      // 'A'. A sequence cut off by the end of the input gives one U+FFFD for what remains.
      i = j;
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view in) {
  std::string out;
  // Three bytes per code unit covers the worst case; a surrogate pair takes four bytes for two
  // units.
  out.reserve(in.size() * 3);
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cu = in[i];
    if (cu >= 0xD800 && cu <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((cu - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (cu >= 0xD800 && cu <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, cu);
    }
  }
  return out;
}

}  // namespace tplpush::text
