#pragma once
// Source files are UTF-8; program text is in the program's code page. Every
// literal that becomes program text (section names, keys) passes through here.
#include <string_view>

#include "text/encoding.h"

namespace tplpush::account {

inline Text Literal(std::string_view utf8) { return Utf8ToGbk(Text(utf8)); }

}  // namespace tplpush::account
