#pragma once
// Text as the script engine holds it.
//
// Duktape stores strings as CESU-8: every UTF-16 code unit, surrogates
// included, is encoded on its own in one to three bytes. Program text enters
// the engine in that form, so a character outside the Basic Multilingual
// Plane becomes a surrogate pair there exactly as JavaScript expects, and
// strings read back are decoded from it.
#include <string>
#include <string_view>

#include "text/types.h"

namespace tplpush::json {

// UTF-16 code units -> CESU-8.
std::string EncodeCesu8(std::u16string_view utf16);

// CESU-8 -> UTF-16 code units. A four-byte UTF-8 sequence also decodes (to a
// surrogate pair); any other malformed byte becomes U+FFFD.
std::u16string DecodeCesu8(std::string_view cesu8);

// Program text -> engine text and back. Both keep plain ASCII as it is and
// convert anything else through UTF-16.
std::string ToEngineText(std::string_view text);
Text FromEngineText(std::string_view engineText);

// True when every byte is below 0x80.
bool IsAscii(std::string_view bytes);

}  // namespace tplpush::json
