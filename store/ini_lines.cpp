/*
 * Cuts an INI file's bytes into Line records that point into the caller's buffer, so that buffer
 * must outlive the returned vector. SplitLines finds each line's extent and break, then Classify
 * sorts the line into blank, section or entry and sets its name, value and the file offset of its
 * '='. The trim helpers and NamesEqual serve that classification and callers that compare names.
 */
#include "store/ini_lines.h"

#include "text/char_length.h"
#include "text/text_ops.h"

namespace tplpush::store::ini {

// The cast keeps bytes of 0x80 and above, which are negative as signed char, from counting as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b, bool utf8) {
  // In UTF-8 the length function gives every position one byte; otherwise Gb18030CharLength gives
  // the extent of each character.
  if (utf8)
    return text::EqualsFoldingAscii(a, b, [](std::string_view, std::size_t) -> std::size_t { return 1; });
  return text::EqualsFoldingAscii(a, b, text::Gb18030CharLength);
}

namespace {

void Classify(std::string_view data, Line& line) {
  std::string_view text = data.substr(line.start, line.contentEnd - line.start);
  std::size_t offset = line.start;
  // Only the first line can carry the byte order mark, and offset moves past it so equalsPos still
  // counts from the start of the file.
  if (line.start == 0 && text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    text.remove_prefix(kUtf8Bom.size());
    offset += kUtf8Bom.size();
  }
  const std::string_view left = TrimLeft(text);
  // offset now points at the first non-blank byte: a line "  k = v" starting at byte 10 gets
  // offset 12, '=' sits at index 2 of left, so equalsPos is 14.
  offset += text.size() - left.size();
  if (left.empty()) {
    line.kind = LineKind::kBlank;
    return;
  }
  if (left.front() == '[') {
    // The last ']' closes the section, so "[a]b]" names "a]b"; a '[' with no later ']' falls
    // through and the line becomes an entry.
    const std::size_t close = left.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = LineKind::kSection;
      line.name = Trim(left.substr(1, close - 1));
      return;
    }
  }
  line.kind = LineKind::kEntry;
  const std::size_t eq = left.find('=');
  if (eq == std::string_view::npos) {
    line.name = Trim(left);
    return;
  }
  line.hasEquals = true;
  line.equalsPos = offset + eq;
  line.name = Trim(left.substr(0, eq));
  line.value = Trim(left.substr(eq + 1));
}

}  // namespace

std::vector<Line> SplitLines(std::string_view data) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    Line line;
    line.start = pos;
    const std::size_t lf = data.find('\n', pos);
    if (lf == std::string_view::npos) {
      line.contentEnd = line.end = data.size();
    } else {
      line.end = lf + 1;
      // A CR just before the LF belongs to the break: "a\r\nb" gives text [0,1) with break [1,3),
      // then "b" as [3,4) with no break. A trailing LF adds no empty last line, and empty data
      // gives no lines.
      line.contentEnd = (lf > pos && data[lf - 1] == '\r') ? lf - 1 : lf;
    }
    Classify(data, line);
    lines.push_back(line);
    pos = line.end;
  }
  return lines;
}

}  // namespace tplpush::store::ini
