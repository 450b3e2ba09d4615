#pragma once
// How an INI file's text is stored: in UTF-8, as a Linux editor saves it and
// as the tool creates a file, or in the program's code page (GB18030), as
// files written on Windows hold it. A file counts as UTF-8 when it starts
// with a UTF-8 byte order mark or when all of it is valid UTF-8 (Chinese text
// in GB18030 is almost never valid UTF-8); a pure-ASCII or empty file reads
// the same either way and is taken as UTF-8, so that the first Chinese text
// the tool adds to it is UTF-8 too.
#include <string_view>

namespace tplpush::store::ini {

struct TextForm {
  bool utf8 = false;
  // The break that new lines get: the file's own (its first line break, LF
  // or CR LF). A file without any break gets LF, except one in GB18030 or
  // starting with a byte order mark, which came from Windows: CR LF.
  std::string_view lineBreak = "\r\n";
};

TextForm DetectTextForm(std::string_view data);

// Whether `data` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(std::string_view data);

}  // namespace tplpush::store::ini
