#pragma once
// UTF-8 <-> UTF-16 by hand, so malformed input has one well-defined outcome:
// each maximal invalid subpart of UTF-8 becomes one U+FFFD, and a lone
// surrogate becomes U+FFFD in UTF-8.
#include <string>
#include <string_view>

namespace tplpush::text {

std::u16string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u16string_view utf16);

}  // namespace tplpush::text
