/*
 * Byte-level text operations over the program's double-byte code page. Every search walks the text
 * from its start one character at a time with CharLengthAt, so a match is only tried on a
 * character boundary. MatchesAt compares at each boundary, either exactly or with ASCII letters
 * folded through EqualsFoldingAscii. FindText, FindTextLast, ContainsText, ReplaceText and
 * SplitText share that walk, and TrimText uses it to find the first and last non-space characters.
 */
#include "text/text_ops.h"

#include <algorithm>

namespace tplpush::text {
namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares `what` with the bytes of `text` at `offset` (both starting on a
// character boundary); folds ASCII letters of single-byte characters only.
bool MatchesAt(std::string_view text, std::size_t offset, std::string_view what, bool ignoreCase) {
  // Written as a subtraction so the test needs no offset plus size that could overflow; callers
  // keep offset <= text.size(), and at the very end only an empty `what` fits.
  if (text.size() - offset < what.size()) return false;
  std::string_view here = text.substr(offset, what.size());
  if (!ignoreCase) return here == what;
  // Character lengths are taken from `what`, so `here` is split at the same places; both start on
  // a boundary.
  return EqualsFoldingAscii(what, here, CharLengthAt);
}

}  // namespace

bool EqualsFoldingAscii(std::string_view a, std::string_view b,
                        std::size_t (*charLength)(std::string_view, std::size_t)) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  while (i < a.size()) {
    // Lengths are read from `a` only; because both sizes are equal, `b` is compared over the same
    // spans.
    const std::size_t len = charLength(a, i);
    if (len == 1) {
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    } else if (a.substr(i, len) != b.substr(i, len)) {
      return false;
    }
    i += len;
  }
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && MatchesAt(a, 0, b, true);
}

std::size_t FindText(std::string_view text, std::string_view what, std::size_t start, bool ignoreCase) {
  // Example: start 3 gives from 2. With a single-byte character at 0 and a double-byte one at 1-2,
  // the walk visits 0, 1 and 3, and the first try is at 3, returned as 4.
  std::size_t from = start < 1 ? 0 : start - 1;
  std::size_t offset = 0;
  while (offset <= text.size()) {
    if (offset >= from && MatchesAt(text, offset, what, ignoreCase)) return offset + 1;
    // The end of the text is tried once, where only an empty `what` can match, and then the walk
    // stops.
    if (offset == text.size()) break;
    offset += CharLengthAt(text, offset);
  }
  return 0;
}

std::size_t FindTextLast(std::string_view text, std::string_view what, std::size_t lastStart,
                         bool ignoreCase) {
  std::size_t found = 0;
  std::size_t offset = 0;
  // Every match up to lastStart is recorded and a later one overwrites it, so the last one wins.
  // Overlapping candidates are all tried because the walk advances one character, not past a
  // match.
  while (offset <= text.size() && offset + 1 <= lastStart) {
    if (MatchesAt(text, offset, what, ignoreCase)) found = offset + 1;
    if (offset == text.size()) break;
    offset += CharLengthAt(text, offset);
  }
  return found;
}

bool ContainsText(std::string_view text, std::string_view what, bool ignoreCase) {
  return FindText(text, what, 1, ignoreCase) != 0;
}

Text ReplaceText(std::string_view text, std::string_view what, std::string_view with, bool ignoreCase) {
  if (what.empty()) return Text(text);
  Text out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    if (MatchesAt(text, offset, what, ignoreCase)) {
      out.append(with);
      // Skipping the whole match keeps replacements from overlapping: replacing "aa" with "b" in
      // "aaa" gives "ba".
      offset += what.size();
      continue;
    }
    std::size_t len = CharLengthAt(text, offset);
    out.append(text.substr(offset, len));
    offset += len;
  }
  return out;
}

Text TrimText(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t len = CharLengthAt(text, offset);
    std::string_view ch = text.substr(offset, len);
    if (ch != " " && ch != kFullWidthSpace) {
      // begin keeps the offset of the first non-space character and end the end of the last one.
      // When every character is a space, neither moves, and the begin >= end test below returns
      // empty text.
      begin = std::min(begin, offset);
      end = offset + len;
    }
    offset += len;
  }
  if (begin >= end) return Text();
  return Text(text.substr(begin, end - begin));
}

std::vector<Text> SplitText(std::string_view text, std::string_view separator) {
  std::vector<Text> segments;
  if (text.empty()) return segments;
  if (separator.empty()) {
    segments.emplace_back(text);
    return segments;
  }
  std::size_t segmentStart = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    if (MatchesAt(text, offset, separator, false)) {
      segments.emplace_back(text.substr(segmentStart, offset - segmentStart));
      offset += separator.size();
      segmentStart = offset;
      continue;
    }
    offset += CharLengthAt(text, offset);
  }
  // A trailing separator adds no empty last segment: "a,b," on "," gives "a" and "b", while ",a"
  // gives "" and "a".
  if (segmentStart < text.size()) segments.emplace_back(text.substr(segmentStart));
  return segments;
}

}  // namespace tplpush::text
