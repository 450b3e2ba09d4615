#pragma once
// Conversions between UTF-8, UTF-16LE and the program's code page.
//
// Code pages are named by their Windows numbers: 65001 is UTF-8; 936 (GBK)
// and 0 (the program's own code page) are both served by GB18030, which keeps
// every GBK byte sequence and can also hold every Unicode character, so text
// outside GBK (emoji, rare CJK characters) survives a round trip. 54936 is
// GB18030 by name, 1200 UTF-16LE, 20127 US-ASCII, 28591 ISO-8859-1 and
// 1250-1258 the Windows single-byte pages.
//
// No routine fails loudly: malformed input becomes U+FFFD (towards Unicode) or
// '?' (towards a code page that lacks the character) and the rest converts.
// Every routine reads its input only up to the first 0 byte (0 code unit for
// UTF-16 input); an input that is empty up to there gives an empty result.
#include <string_view>

#include "text/types.h"

namespace tplpush::text {

inline constexpr unsigned kCodePageAnsi = 0;
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Bytes in `codePage` -> UTF-16LE bytes including the terminating 0 code unit.
// Empty when there is nothing to convert or the code page is unknown.
Bytes CodePageToUnicode(const Bytes& bytes, unsigned codePage);

// A text's bytes (without terminator) -> UTF-16LE as CodePageToUnicode gives
// them; the code page is 65001 unless `useCodePage` is true.
Bytes TextToUnicode(const Text& text, unsigned codePage, bool useCodePage);

// UTF-16LE bytes -> bytes in `codePage`, without terminator.
Bytes UnicodeToCodePage(const Bytes& utf16, unsigned codePage);

// As UnicodeToCodePage, as text; the code page is 0 unless `useCodePage`.
Text UnicodeToCodePageText(const Bytes& utf16, unsigned codePage, bool useCodePage);

Text UnicodeToGbk(const Bytes& utf16);
Text Utf8ToGbk(const Text& utf8);
Text Utf8BytesToGbk(const Bytes& utf8);

// Whether `bytes` are all ASCII. Every code page served here keeps ASCII as
// it is; such text (openids, tokens, numbers) is by far the most common and
// needs no converter.
bool IsAscii(std::string_view bytes);

// The reverse direction that the HTTP layer and the window need: program text
// -> UTF-8 bytes (up to the first 0 byte).
Text GbkToUtf8(const Text& text);

// Program text <-> UTF-16 code units, without terminators. These convert the
// whole input, 0 bytes included, so they can carry any text to and from the
// window system and the engines.
std::u16string GbkToUtf16(std::string_view text);
Text Utf16ToGbk(std::u16string_view utf16);

// UTF-8 <-> UTF-16 without terminators, whole input. Malformed UTF-8 becomes
// U+FFFD; a lone surrogate becomes U+FFFD in UTF-8.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace tplpush::text
