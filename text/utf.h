#pragma once
// UTF-8 <-> UTF-16 by hand, so malformed input has one well-defined outcome:
// each maximal invalid subpart of UTF-8 becomes one U+FFFD, and a lone
// surrogate becomes U+FFFD in UTF-8.
#include <string>
#include <string_view>

namespace tplpush::text {

std::u16string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u16string_view utf16);

// Appends `cp` as one UTF-16 code unit, or as a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& out, char32_t cp);

// Appends the ASCII bytes of `in` from `at` on to `out`, one code unit
// each, up to the first byte that is not ASCII; returns its offset
// (in.size() when there is none).
std::size_t AppendAscii(std::u16string& out, std::string_view in, std::size_t at);

}  // namespace tplpush::text
