/*
 * Three byte-length rules for GB18030 text, from loosest to strictest. Each returns 0 at or past
 * the end, and 1 when a multi-byte character would be cut off by the end.
 */
#include "text/char_length.h"

namespace tplpush::text {
namespace {

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

unsigned char ByteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

}  // namespace

std::size_t CharLengthAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  // Here 0x80 counts as a lead byte, but it does not in Cp936PairLengthAt: for the bytes 0x80 'A',
  // this gives 2 and the next rule gives 1.
  return ByteAt(text, offset) >= 0x80 && offset + 1 < text.size() ? 2 : 1;
}

std::size_t Cp936PairLengthAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  return ByteAt(text, offset) >= 0x81 && offset + 1 < text.size() ? 2 : 1;
}

std::size_t Gb18030CharLength(std::string_view text, std::size_t offset) {
  const std::size_t n = text.size();
  if (offset >= n) return 0;
  const unsigned char lead = ByteAt(text, offset);
  if (!InRange(lead, 0x81, 0xFE) || offset + 1 >= n) return 1;
  const unsigned char second = ByteAt(text, offset + 1);
  if (InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE)) return 2;
  // The four-byte form needs a second byte of 0x30-0x39 and three bytes after the lead. With only
  // three bytes left, the lead counts as 1.
  if (InRange(second, 0x30, 0x39) && offset + 3 < n && InRange(ByteAt(text, offset + 2), 0x81, 0xFE) &&
      InRange(ByteAt(text, offset + 3), 0x30, 0x39))
    return 4;
  return 1;
}

}  // namespace tplpush::text
