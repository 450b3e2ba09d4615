#pragma once
// How an INI file's text is stored: in the program's code page (GB18030, new
// lines ending in CR LF), or in UTF-8 as a Linux editor saves it. A file
// counts as UTF-8 when it starts with a UTF-8 byte order mark, or when all of
// it is valid UTF-8 and some byte is above 0x7F (Chinese text in GB18030 is
// almost never valid UTF-8); a pure-ASCII file reads the same either way and
// is taken as GB18030.
#include <string_view>

namespace tplpush::store::ini {

struct TextForm {
  bool utf8 = false;
  // The break that new lines get: the file's own (the first line break in
  // it) for UTF-8; CR LF for GB18030, and for a UTF-8 file without any break,
  // LF unless it starts with a byte order mark.
  std::string_view lineBreak = "\r\n";
};

TextForm DetectTextForm(std::string_view data);

// Whether `data` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(std::string_view data);

}  // namespace tplpush::store::ini
