/*
 * Converts between Windows code pages and UTF-16 by routing on the page number. UTF-8 goes through
 * the UTF helpers, 1200 is a plain byte copy, the GB18030 family uses the corrected converter, and
 * the other known pages use per-thread iconv descriptors. The private Decode and Encode do the
 * routing. The public byte routines cut their input at the first 0, convert, and add or strip
 * terminators. ASCII-only text on a known page skips every converter.
 */
#include "text/encoding.h"

#include <cstring>
#include <optional>

#include "text/gb18030_fixups.h"
#include "text/iconv_handle.h"
#include "text/utf.h"

namespace tplpush::text {
namespace {

// GB18030 goes through our own corrections over iconv (gb18030_fixups.h).
bool IsGb18030(unsigned codePage) {
  return codePage == kCodePageAnsi || codePage == kCodePageGbk || codePage == 54936;
}

// The iconv name serving a Windows code page number; nullopt when unknown.
// 65001 (UTF-8) and 1200 (UTF-16LE) are converted without iconv.
std::optional<const char*> IconvName(unsigned codePage) {
  // 65001 and 1200 are absent, so they give nullopt here; Decode and Encode test for them before
  // the lookup.
  switch (codePage) {
    case kCodePageAnsi:
    case kCodePageGbk:
    case 54936:
      return "GB18030";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    case 950:
      return "BIG5";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 1250:
      return "CP1250";
    case 1251:
      return "CP1251";
    case 1252:
      return "CP1252";
    case 1253:
      return "CP1253";
    case 1254:
      return "CP1254";
    case 1255:
      return "CP1255";
    case 1256:
      return "CP1256";
    case 1257:
      return "CP1257";
    case 1258:
      return "CP1258";
    default:
      return std::nullopt;
  }
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

std::u16string_view UpToNul(std::u16string_view s) { return s.substr(0, s.find(u'\0')); }

std::u16string_view AsUnits(const Bytes& utf16, std::u16string& storage) {
  storage.resize(utf16.size() / 2);
  if (!storage.empty()) std::memcpy(storage.data(), utf16.data(), storage.size() * 2);
  return storage;
}

// Each unit is written low byte first, so the result is little-endian whatever the host. For
// example, u'A' becomes 41 00; `terminate` appends two 0 bytes.
Bytes UnitsToBytes(std::u16string_view units, bool terminate) {
  Bytes out;
  out.reserve((units.size() + 1) * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

bool IsAscii(std::u16string_view units) {
  for (char16_t u : units)
    if (u >= 0x80) return false;
  return true;
}

// Any code page -> UTF-16 code units; nullopt for an unknown code page.
std::optional<std::u16string> Decode(std::string_view bytes, unsigned codePage) {
  if (codePage == kCodePageUtf8) return DecodeUtf8(bytes);
  // The ASCII shortcut widens each byte to one unit, but only for pages IconvName knows, so ASCII
  // in an unknown page still gives nullopt. 1200 is excluded because its bytes come in pairs.
  if (codePage != 1200 && text::IsAscii(bytes) && IconvName(codePage))
    return std::u16string(bytes.begin(), bytes.end());
  if (codePage == 1200) {
    // An odd trailing byte is dropped: 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
  }
  if (IsGb18030(codePage)) return Gb18030ToUtf16(bytes);
  auto name = IconvName(codePage);
  if (!name) return std::nullopt;
  std::string out;
  // With skipUnit 1, each byte iconv rejects is skipped and the replacement bytes are appended.
  // The call fails only when no descriptor can be opened.
  if (!IconvConvert("UTF-16LE", *name, bytes, 1, std::string_view("\xFD\xFF", 2), out)) return std::nullopt;
  std::u16string units(out.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), out.data(), units.size() * 2);
  return units;
}

// UTF-16 code units -> any code page; nullopt for an unknown code page.
std::optional<std::string> Encode(std::u16string_view units, unsigned codePage) {
  if (codePage == kCodePageUtf8) return EncodeUtf8(units);
  // Each unit is narrowed to one byte; IsAscii has already checked that every unit is below 0x80.
  if (codePage != 1200 && IsAscii(units) && IconvName(codePage)) {
    std::string out(units.size(), '\0');
    for (std::size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(units[i]);
    return out;
  }
  if (codePage == 1200) return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  if (IsGb18030(codePage)) return Utf16ToGb18030(units);
  auto name = IconvName(codePage);
  if (!name) return std::nullopt;
  std::string out;
  std::string_view in(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  // With skipUnit 2, one UTF-16 unit is skipped per rejected sequence and "?" is written in its
  // place.
  if (!IconvConvert(*name, "UTF-16LE", in, 2, "?", out)) return std::nullopt;
  return out;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

Bytes CodePageToUnicode(const Bytes& bytes, unsigned codePage) {
  // Bytes after the first 0 are ignored: "ab\0cd" converts only "ab".
  std::string_view in = UpToNul({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (in.empty()) return {};
  auto units = Decode(in, codePage);
  // An unknown page and a decoding with no units both give an empty result with no terminator, the
  // same as empty input.
  if (!units || units->empty()) return {};
  return UnitsToBytes(*units, true);
}

Bytes TextToUnicode(const Text& text, unsigned codePage, bool useCodePage) {
  return CodePageToUnicode(ToBytes(text), useCodePage ? codePage : kCodePageUtf8);
}

Bytes UnicodeToCodePage(const Bytes& utf16, unsigned codePage) {
  std::u16string storage;
  std::u16string_view units = UpToNul(AsUnits(utf16, storage));
  if (units.empty()) return {};
  auto out = Encode(units, codePage);
  if (!out) return {};
  // The encoded text is cut again at its first 0 byte, and no terminator is added.
  return ToBytes(std::string(UpToNul(*out)));
}

Text UnicodeToCodePageText(const Bytes& utf16, unsigned codePage, bool useCodePage) {
  // When `useCodePage` is false the page is 0, which Decode and Encode route to GB18030.
  return ToString(UnicodeToCodePage(utf16, useCodePage ? codePage : kCodePageAnsi));
}

Text UnicodeToGbk(const Bytes& utf16) { return UnicodeToCodePageText(utf16, kCodePageGbk, true); }

Text Utf8ToGbk(const Text& utf8) {
  const std::string_view in = UpToNul(std::string_view(utf8));
  // ASCII is returned unchanged but cut at the first 0, as the non-ASCII path also is.
  if (IsAscii(in)) return Text(in);
  return UnicodeToGbk(TextToUnicode(utf8, kCodePageUtf8, true));
}

// Unlike Utf8ToGbk, there is no ASCII shortcut; the bytes are decoded as UTF-8 up to their first
// 0.
Text Utf8BytesToGbk(const Bytes& utf8) { return UnicodeToGbk(CodePageToUnicode(utf8, kCodePageUtf8)); }

Text GbkToUtf8(const Text& text) {
  const std::string_view in = UpToNul(std::string_view(text));
  // ASCII is the same in both: openids, numbers, errcodes.
  if (IsAscii(in)) return Text(in);
  // Only the text before the first 0 is converted, unlike GbkToUtf16 called directly, which
  // converts the whole input.
  return EncodeUtf8(GbkToUtf16(in));
}

std::u16string GbkToUtf16(std::string_view text) {
  if (text.empty()) return {};
  // For page 936, Decode either takes the ASCII shortcut or returns Gb18030ToUtf16's result, so it
  // always has a value here.
  return Decode(text, kCodePageGbk).value_or(std::u16string());
}

Text Utf16ToGbk(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  return Encode(utf16, kCodePageGbk).value_or(Text());
}

std::u16string Utf8ToUtf16(std::string_view utf8) { return DecodeUtf8(utf8); }

std::string Utf16ToUtf8(std::u16string_view utf16) { return EncodeUtf8(utf16); }

}  // namespace tplpush::text
