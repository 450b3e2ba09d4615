#pragma once
// Searching, trimming, splitting and comparing program text.
//
// Program text is GB18030: a byte of 0x80 or above is the lead byte of a
// character and takes the byte after it, so searches only ever start on a
// character boundary counted from the beginning of the text; a match never
// begins on the second byte of a character. Positions are 1-based byte
// positions; 0 means "not found".
//
// Ignoring case folds only the ASCII letters A-Z and a-z of single-byte
// characters; the bytes of double-byte characters always compare exactly.
#include <cstddef>
#include <string_view>
#include <vector>

#include "text/char_length.h"
#include "text/types.h"

namespace tplpush::text {

// True when `a` and `b` are equal, ASCII letters compared without case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// True when `a` and `b` are equal, ASCII letters of single-byte characters
// compared without case and the bytes of longer ones exactly; `charLength`
// tells how many bytes the character at an offset of `a` takes (CharLengthAt,
// Gb18030CharLength, or 1 for every byte of UTF-8).
bool EqualsFoldingAscii(std::string_view a, std::string_view b,
                        std::size_t (*charLength)(std::string_view, std::size_t));

// First occurrence of `what` that starts on a character boundary at or after
// the 1-based byte position `start` (values below 1 count as 1). Returns the
// 1-based position, or 0 when there is none. An empty `what` is found at the
// first character boundary at or after `start` (the end of the text counts
// as one).
std::size_t FindText(std::string_view text, std::string_view what, std::size_t start = 1,
                     bool ignoreCase = false);

// Last occurrence of `what` that starts on a character boundary at a 1-based
// position no greater than `lastStart`. Returns its 1-based position or 0.
std::size_t FindTextLast(std::string_view text, std::string_view what, std::size_t lastStart,
                         bool ignoreCase = false);

// True when the text contains `what` (ignoring case when asked).
bool ContainsText(std::string_view text, std::string_view what, bool ignoreCase = false);

// Every occurrence of `what` (found left to right, never overlapping)
// replaced by `with`. An empty `what` leaves the text unchanged.
Text ReplaceText(std::string_view text, std::string_view what, std::string_view with,
                 bool ignoreCase = false);

// The text without ASCII spaces (0x20) and full-width spaces (A1 A1) at
// either end. Tabs, CR and LF stay.
Text TrimText(std::string_view text);

// The segments of `text` between occurrences of `separator`: the segment
// before every separator (empty ones included), then the rest after the last
// separator only when it is not empty. An empty text gives no segments; a
// text without the separator (or an empty separator) gives itself.
std::vector<Text> SplitText(std::string_view text, std::string_view separator);

}  // namespace tplpush::text
