/*
 * Decides how an INI file's text is stored before it is edited. IsValidUtf8 scans the bytes with
 * the UTF-8 lead-byte and second-byte ranges, and DetectTextForm combines that result with the
 * byte order mark and the first line break into a TextForm.
 */
#include "store/ini_text_form.h"

namespace tplpush::store::ini {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool IsValidUtf8(std::string_view data) {
  std::size_t i = 0;
  while (i < data.size()) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Each lead byte fixes the sequence length and narrows the second byte's range; E0 9F 80 is
    // refused because after E0 the second byte must be at least A0.
    std::size_t length = 0;
    unsigned char low = 0x80;  // the allowed range of the second byte
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the data is refused; this check also keeps data[i + 1] in
    // range, because length is at least 2 here.
    if (data.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(data[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(data[i + k]))) return false;
    }
    i += length;
  }
  return true;
}

TextForm DetectTextForm(std::string_view data) {
  const bool bom = data.starts_with(kUtf8Bom);
  TextForm form;
  form.utf8 = bom || IsValidUtf8(data);
  const std::size_t lf = data.find('\n');
  if (lf == std::string_view::npos) {
    // With no break to copy, a file that has a BOM or is not UTF-8 gets CR LF and any other file
    // gets LF; "a\r\nb" takes CR LF from its first break.
    form.lineBreak = (form.utf8 && !bom) ? kLf : kCrLf;
  } else {
    form.lineBreak = (lf > 0 && data[lf - 1] == '\r') ? kCrLf : kLf;
  }
  return form;
}

}  // namespace tplpush::store::ini
