#pragma once
// Program text from a literal. Source files are UTF-8 and program text is in
// the program's code page (GB18030); every literal that becomes program text
// (section and key names, units, markers, messages) passes through Literal,
// so the source shows the characters themselves. Callers that use one often
// keep the result in a function-local static.
#include <string_view>

#include "text/encoding.h"

namespace tplpush::text {

inline Text Literal(std::string_view utf8) { return Utf8ToGbk(Text(utf8)); }

}  // namespace tplpush::text
