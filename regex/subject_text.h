#pragma once
// A subject text held both as program text (GB18030 bytes) and as the UTF-16
// code units the regex engine matches, with an exact map from unit offsets
// back to byte offsets.
//
// The bytes are cut into characters by GB18030 structure: ASCII bytes, two-
// byte characters (lead 81-FE, trail 40-7E or 80-FE) and four-byte characters
// (81-FE, 30-39, 81-FE, 30-39); any other byte is a character of its own. A
// character that does not convert, a stray lead byte included, becomes one
// U+FFFD, so every character gives one code unit, or two for a character
// outside the BMP, and arbitrary bytes never upset the map. The units are
// always valid UTF-16.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/types.h"

namespace tplpush::regex {

class SubjectText {
 public:
  explicit SubjectText(Text bytes);

  const Text& bytes() const { return bytes_; }
  const std::u16string& units() const { return units_; }

  // Byte offset of the character that begins at `unitOffset`; the end of the
  // bytes for an offset at or past the end of the units. An offset inside a
  // surrogate pair gives the offset of that character.
  std::size_t ByteOffset(std::size_t unitOffset) const;

 private:
  struct Checkpoint {
    std::size_t unit;
    std::size_t byte;
  };

  // Byte and unit length of the character at `byte`, which begins at `unit`.
  void Step(std::size_t& byte, std::size_t& unit) const;

  Text bytes_;
  std::u16string units_;
  // The first character boundary at or after every multiple of kStride units.
  std::vector<Checkpoint> checkpoints_;
};

}  // namespace tplpush::regex
