#pragma once
// GB18030 conversions: the C library's converter, corrected where its tables
// (an older edition) differ from the Encoding Standard's gb18030 index, its
// four-byte ranges and its encoder. The corrections are a handful of code
// units, all listed in gb18030_fixups.cpp:
//   - decoding: 0x80 is U+20AC; A3A0 is U+3000; FE51, FE52, FE53, FE6C, FE76
//     and FE91 are the private-use U+E816, U+E817, U+E818, U+E831, U+E83B and
//     U+E855; the four-byte codes of U+9FB4-U+9FBB and U+FE10-U+FE19 (which
//     the C library rejects) are those characters;
//   - encoding: the private-use points above go back to their two-byte codes,
//     and so do the 18 private-use points the 2022 edition moved to U+FE10-
//     U+FE19 and U+9FB4-U+9FBB (one way: those codes now decode to the new
//     characters); U+20087, U+20089, U+200CC, U+215D7, U+2298F and U+241FE
//     take their four-byte codes; U+E5E5 has no code (A3A0 is U+3000).
// Everything else is the C library's conversion as it is.
#include <optional>
#include <string>
#include <string_view>

namespace tplpush::text {

// The corrected reading of the GB18030 character that starts `bytes` (at a
// character boundary): its code point and length, or nullopt when the C
// library reads it right.
struct Gb18030Decoded {
  char32_t codePoint;
  std::size_t length;
};
std::optional<Gb18030Decoded> Gb18030DecodeFix(std::string_view bytes);

// The corrected bytes for `codePoint`, or nullopt when the C library encodes it
// right. An empty view means the character has no GB18030 code.
std::optional<std::string_view> Gb18030EncodeFix(char32_t codePoint);

// GB18030 bytes -> UTF-16 code units, the whole input; a malformed sequence
// becomes U+FFFD (one per byte the converter cannot place).
std::u16string Gb18030ToUtf16(std::string_view bytes);

// UTF-16 code units -> GB18030 bytes, the whole input; a character without a
// code (or a lone surrogate) becomes '?'.
std::string Utf16ToGb18030(std::u16string_view units);

}  // namespace tplpush::text
