#pragma once
// The line structure of an INI file's bytes, shared by reading and writing.
#include <cstddef>
#include <string_view>
#include <vector>

namespace tplpush::store::ini {

enum class LineKind { kBlank, kSection, kEntry };

// One line of the file: [start, contentEnd) is its text, [contentEnd, end) its
// line break (empty on a last line without one). For a section line `name` is
// the section name; for an entry line `name` is the key and `value` the value
// (both without surrounding blanks), `hasEquals` whether the line holds '='.
struct Line {
  std::size_t start = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
  LineKind kind = LineKind::kBlank;
  std::string_view name;
  std::string_view value;
  std::size_t equalsPos = 0;  // offset of '=' in the file when hasEquals
  bool hasEquals = false;
};

// Splits at LF (a CR before it belongs to the break). A UTF-8 byte order mark
// at the very start is skipped like a blank.
std::vector<Line> SplitLines(std::string_view data);

// Blanks are the bytes up to 0x20.
bool IsBlank(char c);
std::string_view Trim(std::string_view s);
std::string_view TrimLeft(std::string_view s);

// ASCII letters compare without case; bytes of multi-byte GB18030 characters
// compare exactly, so a trail byte that looks like a letter never folds. In
// UTF-8 (`utf8`) every byte below 0x80 is a character of its own.
bool NamesEqual(std::string_view a, std::string_view b, bool utf8 = false);

}  // namespace tplpush::store::ini
