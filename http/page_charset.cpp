#include "http/page_charset.h"

#include <cstring>
#include <string>
#include <string_view>

#include "text/encoding.h"
#include "text/gb18030_fixups.h"
#include "text/iconv_handle.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

struct Alias {
  std::string_view label;
  const char* decoder;
};

// Labels pages use for the Windows code pages that extend the standard sets
// they name; these decode with the wider set, as browsers and Windows do.
// Every other name goes to iconv as written.
// clang-format off
constexpr Alias kAliases[] = {
    {"gb2312", "GB18030"},  {"gbk", "GB18030"},       {"x-gbk", "GB18030"},        {"cp936", "GB18030"},
    {"csgb2312", "GB18030"}, {"windows-936", "GB18030"},
    {"big5", "CP950"},      {"x-x-big5", "CP950"},    {"cn-big5", "CP950"},
    {"shift_jis", "CP932"}, {"shift-jis", "CP932"},   {"sjis", "CP932"},           {"x-sjis", "CP932"},
    {"ms_kanji", "CP932"},  {"windows-31j", "CP932"},
    {"euc-kr", "CP949"},    {"ks_c_5601-1987", "CP949"}, {"windows-949", "CP949"},
};
// clang-format on

}  // namespace

std::optional<Text> DecodePage(const Bytes& body, const Text& charset) {
  if (charset.empty()) return std::nullopt;
  std::string decoder = charset;
  for (const Alias& alias : kAliases) {
    if (text::EqualsIgnoreCase(charset, alias.label)) decoder = alias.decoder;
  }
  std::string_view in(reinterpret_cast<const char*>(body.data()), body.size());
  std::u16string units;
  if (text::EqualsIgnoreCase(decoder, "GB18030")) {
    // The corrected GB18030 of text/, so a page reads as the program's own text does.
    units = text::Gb18030ToUtf16(in);
  } else {
    std::string utf16;
    if (!text::IconvConvert("UTF-16LE", decoder.c_str(), in, 1, std::string_view("\xFD\xFF", 2), utf16))
      return std::nullopt;
    units.assign(utf16.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), utf16.data(), units.size() * 2);
  }
  std::u16string_view text(units);
  if (text.starts_with(u'\xFEFF')) text.remove_prefix(1);
  text = text.substr(0, text.find(u'\0'));
  return text::Utf16ToGbk(text);
}

}  // namespace tplpush::http
