#pragma once
// Program text from the UTF-8 literals of the test sources, and back.
#include <string_view>

#include "text/encoding.h"

namespace tplpush::test {

inline Text G(std::string_view utf8) { return text::Utf16ToGbk(text::Utf8ToUtf16(utf8)); }
inline std::string U(const Text& text) { return text::Utf16ToUtf8(text::GbkToUtf16(text)); }

}  // namespace tplpush::test
