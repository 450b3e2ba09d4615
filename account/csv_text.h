#pragma once
// The characters of a CSV file: its bytes decoded to program text.
//
// A UTF-8 byte-order mark, or bytes that are valid UTF-8 throughout, make
// the file UTF-8; a UTF-16 byte-order mark (either order) makes it UTF-16.
// Otherwise the file is GB18030 (what spreadsheets on Chinese Windows save)
// only when all of it is valid GB18030 and it is not mostly valid UTF-8: a
// UTF-8 file with a few broken bytes would read as GB18030 and garble every
// character, so it is refused, with the lines that hold the broken bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/types.h"

namespace tplpush::account {

enum class CsvEncoding { kUtf8, kUtf16Le, kUtf16Be, kGb18030 };

struct CsvText {
  CsvEncoding encoding = CsvEncoding::kUtf8;
  // Program text without the byte-order mark: the file's own bytes when it
  // is GB18030 (or ASCII), else `converted`. Lines stay where they were.
  std::string_view text{};
  Text converted{};
  std::optional<Text> error{};  // the file is refused (program text)
};

// The text of `bytes`; `text` may point into `bytes`, which must outlive it.
CsvText DecodeCsvText(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// True when `bytes` is well-formed GB18030: single bytes up to 0x7F, pairs
// whose lead is 0x81-0xFE and trail 0x40-0x7E or 0x80-0xFE, and four-byte
// characters of the BMP (lead 0x81-0x84) or beyond (lead 0x90-0xE3).
bool IsValidGb18030(std::string_view bytes);

}  // namespace tplpush::account
