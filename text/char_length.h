#pragma once
// How many bytes the character at a position of program text takes. Program
// text is GB18030; three rules are in use, each where it belongs:
//
//   CharLengthAt       searching, trimming, splitting and stepping through
//                      program text: a byte of 0x80 or above takes the byte
//                      after it, whatever that byte is.
//   Cp936PairLengthAt  splitting a text into code-page characters for
//                      duplicate removal: a byte of 0x81 or above takes the
//                      byte after it.
//   Gb18030CharLength  the true GB18030 structure (1, 2 or 4 bytes), where
//                      offsets must land on whole characters of the encoding:
//                      mapping a converted text back to its bytes, comparing
//                      names letter by letter.
//
// Each gives 0 at or beyond the end, and 1 for a lead byte whose character is
// cut off by the end of the text.
#include <cstddef>
#include <string_view>

namespace tplpush::text {

std::size_t CharLengthAt(std::string_view text, std::size_t offset);

std::size_t Cp936PairLengthAt(std::string_view text, std::size_t offset);

// 2 for a lead byte 0x81-0xFE followed by 0x40-0x7E or 0x80-0xFE; 4 for a
// lead byte, 0x30-0x39, a lead byte, 0x30-0x39; 1 for anything else (ASCII,
// stray bytes, a sequence that is not whole).
std::size_t Gb18030CharLength(std::string_view text, std::size_t offset);

}  // namespace tplpush::text
