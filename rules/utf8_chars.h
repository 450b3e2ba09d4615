#pragma once
// UTF-8 text as code points, and the classes of characters the field rules
// speak of.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tplpush::rules {

// The code points of `utf8`; nullopt when it is not well-formed UTF-8.
std::optional<std::vector<char32_t>> CodePoints(std::string_view utf8);

// A Chinese character: the CJK unified ideographs (with their extensions)
// and the compatibility ideographs.
bool IsHan(char32_t c);
bool IsAsciiLetter(char32_t c);
bool IsAsciiDigit(char32_t c);
// C0 and C1 controls and DEL: line breaks and tabs included.
bool IsControl(char32_t c);
// Anything else: what is neither a Chinese character, a letter, a digit nor
// a control character.
bool IsSymbol(char32_t c);

}  // namespace tplpush::rules
