#pragma once
// Program text from the UTF-8 literals of the test sources, and back.
#include <string_view>

#include "text/encoding.h"

namespace tplpush::testing_gbk {

inline Text G(std::string_view utf8) { return Utf16ToGbk(Utf8ToUtf16(utf8)); }
inline std::string U(const Text& text) { return Utf16ToUtf8(GbkToUtf16(text)); }

}  // namespace tplpush::testing_gbk
