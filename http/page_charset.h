#pragma once
// Decoding a fetched page in the character set it declares.
#include <optional>

#include "text/types.h"

namespace tplpush::http {

// The pattern that finds the character set a page names in a meta tag;
// group 1 is the name as written.
inline constexpr const char* kMetaCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// `body` decoded from the character set `charset` (a name as HTML pages write
// it, any letter case: utf-8, gbk, gb2312, gb18030, big5, iso-8859-1,
// windows-1252, shift_jis, euc-kr, ...) into program text. Bytes that do not
// form a character of that set become U+FFFD; a leading byte order mark is
// dropped; the text ends before the first U+0000. nullopt for a name no
// decoder knows.
std::optional<Text> DecodePage(const Bytes& body, const Text& charset);

}  // namespace tplpush::http
