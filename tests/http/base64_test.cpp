/*
 * Checks Base64Encode against RFC 4648's test vectors, against high bytes that produce the '+' and
 * '/' characters, and against a long input.
 */
#include "http/base64.h"

#include <gtest/gtest.h>

namespace tplpush::http {
namespace {

TEST(Base64Encode, Rfc4648VectorsAndHighBytes) {
  struct Case {
    Bytes in;
    Text out;
  } cases[] = {
      {{}, ""},
      {text::ToBytes("f"), "Zg=="},
      {text::ToBytes("fo"), "Zm8="},
      {text::ToBytes("foo"), "Zm9v"},
      {text::ToBytes("foob"), "Zm9vYg=="},
      {text::ToBytes("fooba"), "Zm9vYmE="},
      {text::ToBytes("foobar"), "Zm9vYmFy"},
      {{0xFF, 0xFE, 0xFD}, "//79"},
      {{0xFB, 0xFF}, "+/8="},
      {{0x00}, "AA=="},
  };
  // Padding follows the leftover bytes: one leftover byte gives "==" ("f"), two give "=" ("fo"),
  // and none gives no padding ("foo").
  for (const Case& tc : cases) EXPECT_EQ(Base64Encode(tc.in), tc.out);
  // No line breaks, however long.
  EXPECT_EQ(Base64Encode(Bytes(300, 'a')).find('\n'), Text::npos);
}

}  // namespace
}  // namespace tplpush::http
