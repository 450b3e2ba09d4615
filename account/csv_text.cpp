#include "account/csv_text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

unsigned char At(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// The length of the well-formed UTF-8 character at `i` (whose lead byte is
// not ASCII), 0 when there is none.
std::size_t Utf8Length(std::string_view bytes, std::size_t i) {
  const unsigned char lead = At(bytes, i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  const unsigned char second = At(bytes, i + 1);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((At(bytes, i + k) & 0xC0) != 0x80) return 0;
  return length;
}

// The length of the well-formed GB18030 character at `i` (whose lead byte
// is not ASCII), 0 when there is none.
std::size_t Gb18030Length(std::string_view bytes, std::size_t i) {
  const unsigned char lead = At(bytes, i);
  if (lead < 0x81 || lead > 0xFE || i + 1 >= bytes.size()) return 0;
  const unsigned char second = At(bytes, i + 1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (second < 0x30 || second > 0x39 || i + 3 >= bytes.size()) return 0;
  if (!((lead >= 0x81 && lead <= 0x84) || (lead >= 0x90 && lead <= 0xE3))) return 0;
  const unsigned char third = At(bytes, i + 2), fourth = At(bytes, i + 3);
  if (third < 0x81 || third > 0xFE || fourth < 0x30 || fourth > 0x39) return 0;
  // The BMP ends at 84 31 A4 39 (U+FFFF), Unicode at E3 32 9A 35 (U+10FFFF).
  const std::uint32_t code =
      (static_cast<std::uint32_t>(lead) << 24) | (second << 16) | (third << 8) | fourth;
  if (lead <= 0x84 && code > 0x8431A439u) return 0;
  if (lead >= 0x90 && code > 0xE3329A35u) return 0;
  return 4;
}

// Lines that hold a fault, the first few of them by number.
class FaultLines {
 public:
  void Add(std::size_t line) {
    if (!shown_.empty() && last_ == line) return;
    last_ = line;
    ++count_;
    if (shown_.size() < kShown) shown_.push_back(line);
  }
  bool Any() const { return count_ > 0; }
  // "第 3、7 行" or "第 3、7、9…… 行等 25 行".
  Text Said() const {
    Text said = text::Literal("第 ");
    for (std::size_t k = 0; k < shown_.size(); ++k) {
      if (k > 0) said += text::Literal("、");
      said += std::to_string(shown_[k]);
    }
    said += text::Literal(" 行");
    if (count_ > shown_.size()) said += text::Literal("等 ") + std::to_string(count_) + text::Literal(" 行");
    return said;
  }

 private:
  static constexpr std::size_t kShown = 10;
  std::vector<std::size_t> shown_;
  std::size_t last_ = 0;
  std::size_t count_ = 0;
};

// Counts lines while bytes are passed one at a time: a line ends at LF, or
// at a CR not followed by LF.
struct LineCount {
  std::size_t line = 1;
  void Pass(std::string_view bytes, std::size_t i) {
    const unsigned char b = At(bytes, i);
    if (b == '\n' || (b == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
};

// Skips a run of ASCII from `i`, eight bytes at a time where they fit.
std::size_t SkipAscii(std::string_view bytes, std::size_t i) {
  const std::size_t n = bytes.size();
  while (i < n && At(bytes, i) < 0x80) {
    std::uint64_t word = 0;
    if (i + 8 <= n && (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080ULL) == 0))
      i += 8;
    else
      ++i;
  }
  return i;
}

// How the bytes of a file that is not valid UTF-8 read: as UTF-8, how many
// characters beyond ASCII are well-formed and how many bytes are not; and
// whether they are valid GB18030. One walk with a place in each reading,
// so that the runs of ASCII both share are passed over once.
struct Readings {
  // As UTF-8 up to where the outcome was certain (see below).
  std::size_t utf8WellFormed = 0;
  std::size_t utf8Broken = 0;
  bool gb18030 = true;
};

// Bytes from 0x80 up, eight at a time where they fit.
std::size_t NonAsciiBytes(std::string_view bytes) {
  std::size_t count = 0, i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    count += static_cast<std::size_t>(std::popcount(word & 0x8080808080808080ULL));
  }
  for (; i < bytes.size(); ++i) count += At(bytes, i) >= 0x80;
  return count;
}

Readings ReadAsUtf8AndGb18030(std::string_view bytes) {
  Readings readings;
  const std::size_t n = bytes.size();
  // The UTF-8 reading stops once the bytes left could no longer make it
  // mostly well-formed: each well-formed character takes two of them.
  std::size_t nonAsciiLeft = NonAsciiBytes(bytes);
  bool utf8Open = true;
  std::size_t u = 0, g = 0;  // where each reading is
  while ((utf8Open && u < n) || (readings.gb18030 && g < n)) {
    if (u == g && utf8Open && readings.gb18030) {
      u = g = SkipAscii(bytes, u);
      if (u >= n) break;
    }
    if (utf8Open && (u <= g || !readings.gb18030)) {
      if (At(bytes, u) < 0x80) {
        u = SkipAscii(bytes, u);
        continue;
      }
      std::size_t length = Utf8Length(bytes, u);
      if (length != 0) {
        ++readings.utf8WellFormed;
      } else {
        ++readings.utf8Broken;
        length = 1;
      }
      u += length;
      nonAsciiLeft -= length;
      utf8Open = readings.utf8Broken < readings.utf8WellFormed + nonAsciiLeft / 2 + 1;
    } else if (At(bytes, g) < 0x80) {
      g = SkipAscii(bytes, g);
    } else if (const std::size_t length = Gb18030Length(bytes, g)) {
      g += length;
    } else {
      readings.gb18030 = false;
    }
  }
  return readings;
}

// The lines holding a byte that does not start a character of the encoding
// whose character lengths `length` gives (0 for none).
template <typename Length>
FaultLines FaultsOf(std::string_view bytes, Length length) {
  FaultLines lines;
  LineCount count;
  for (std::size_t i = 0; i < bytes.size();) {
    if (At(bytes, i) < 0x80) {
      count.Pass(bytes, i++);
      continue;
    }
    if (const std::size_t n = length(bytes, i)) {
      i += n;
    } else {
      lines.Add(count.line);
      ++i;
    }
  }
  return lines;
}

FaultLines Utf8Faults(std::string_view bytes) { return FaultsOf(bytes, Utf8Length); }

FaultLines Gb18030Faults(std::string_view bytes) { return FaultsOf(bytes, Gb18030Length); }

CsvText Refused(CsvEncoding encoding, Text why) {
  CsvText text;
  text.encoding = encoding;
  text.error = std::move(why);
  return text;
}

CsvText FromUtf8(std::string_view bytes) {
  CsvText text;
  text.encoding = CsvEncoding::kUtf8;
  if (text::IsAscii(bytes)) {
    text.text = bytes;
  } else {
    text.converted = text::Utf16ToGbk(text::Utf8ToUtf16(bytes));
    text.text = text.converted;
  }
  return text;
}

CsvText FromUtf16(std::string_view bytes, CsvEncoding encoding) {
  if (bytes.size() % 2 != 0)
    return Refused(encoding, text::Literal("UTF-16 文件的字节数不是偶数：文件不完整"));
  const bool little = encoding == CsvEncoding::kUtf16Le;
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t k = 0; k < units.size(); ++k) {
    const auto first = At(bytes, 2 * k), second = At(bytes, 2 * k + 1);
    units[k] = static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
  }
  FaultLines lines;
  std::size_t line = 1;
  for (std::size_t k = 0; k < units.size(); ++k) {
    const char16_t unit = units[k];
    if (unit == u'\n' || (unit == u'\r' && (k + 1 >= units.size() || units[k + 1] != u'\n'))) ++line;
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      ++k;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      lines.Add(line);
    }
  }
  if (lines.Any())
    return Refused(encoding, text::Literal("UTF-16 文件") + lines.Said() +
                                 text::Literal("有不成对的代理项：文件已损坏"));
  CsvText text;
  text.encoding = encoding;
  text.converted = text::Utf16ToGbk(units);
  text.text = text.converted;
  return text;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = SkipAscii(bytes, 0); i < bytes.size(); i = SkipAscii(bytes, i)) {
    const std::size_t length = Utf8Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool IsValidGb18030(std::string_view bytes) {
  for (std::size_t i = SkipAscii(bytes, 0); i < bytes.size(); i = SkipAscii(bytes, i)) {
    const std::size_t length = Gb18030Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

CsvText DecodeCsvText(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeBom)) return FromUtf16(bytes.substr(2), CsvEncoding::kUtf16Le);
  if (bytes.starts_with(kUtf16BeBom)) return FromUtf16(bytes.substr(2), CsvEncoding::kUtf16Be);
  const bool bom = bytes.starts_with(kUtf8Bom);
  if (bom) bytes.remove_prefix(kUtf8Bom.size());
  if (IsValidUtf8(bytes)) return FromUtf8(bytes);
  if (bom)
    return Refused(CsvEncoding::kUtf8, text::Literal("文件标明是 UTF-8，但") + Utf8Faults(bytes).Said() +
                                           text::Literal("有不是 UTF-8 的字节：文件已损坏，请重新导出"));
  // Chinese text in GB18030 reads as UTF-8 mostly broken; UTF-8 with a
  // stray byte reads mostly well-formed.
  const Readings readings = ReadAsUtf8AndGb18030(bytes);
  if (readings.utf8WellFormed > readings.utf8Broken)
    return Refused(CsvEncoding::kUtf8, text::Literal("文件是 UTF-8，但") + Utf8Faults(bytes).Said() +
                                           text::Literal("有不是 UTF-8 的字节：文件已损坏，请重新导出"));
  if (readings.gb18030) {
    CsvText text;
    text.encoding = CsvEncoding::kGb18030;
    text.text = bytes;
    return text;
  }
  return Refused(CsvEncoding::kGb18030, text::Literal("文件既不是 UTF-8 也不是 GB18030：") +
                                            Gb18030Faults(bytes).Said() + text::Literal("有无法识别的字节"));
}

}  // namespace tplpush::account
