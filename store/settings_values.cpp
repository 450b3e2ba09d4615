/*
 * Converts between set.ini and the dialog's SettingsValues. ReadSettingsValues fills a struct from
 * the "Server" and "Push" sections, Normalized trims values and clamps them, CheckSettingsValues
 * gives the first problem as a message, and WriteSettingsValues writes only the keys that changed.
 * Text is program text, so NormalizePreview walks the bytes one whole GB18030 character at a time.
 */
#include "store/settings_values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "store/settings_file.h"
#include "text/char_length.h"
#include "text/literal.h"

namespace tplpush::store {

namespace {

// Every byte up to 0x20 counts as blank, control characters included; the bytes of GB18030
// multibyte characters are never below 0x80, so they are never trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

Text Trimmed(const Text& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

bool IsAddress(const Text& url) { return url.starts_with("http://") || url.starts_with("https://"); }

bool IsReadableFile(const Text& path) {
  struct stat st {};
  // A directory fails the regular-file check even when it can be read.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

// " 8 " gives 8, "40" gives 32, "0" and "-3" give 1, and "4x", "+4", "" or a number too large for
// a long all give 1.
int ParseConnections(std::string_view text) {
  const Text trimmed = Trimmed(Text(text));
  long value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  if (trimmed.empty() || error != std::errc() || stop != end) return kMinConnections;
  // The value is clamped while still a long, so the cast to int cannot overflow.
  return static_cast<int>(std::clamp<long>(value, kMinConnections, kMaxConnections));
}

Text NormalizePreview(const Text& preview) {
  // A full-width comma is one separator as well (GB18030 A3AC).
  const Text wideComma = text::Literal("，");
  Text unified;
  for (std::size_t i = 0; i < preview.size();) {
    // Whole characters only: the wide comma's bytes can end one and start the next.
    const std::size_t length = text::Gb18030CharLength(preview, i);
    if (preview.compare(i, length, wideComma) == 0) {
      unified += ',';
    } else {
      unified.append(preview, i, length);
    }
    i += length;
  }
  Text joined;
  std::size_t start = 0;
  // `<=` also handles the item after the last comma: "a，b, ,c," becomes "a,b, ,c," and then the
  // items a, b, "", c and "" are joined as "a,b,c".
  while (start <= unified.size()) {
    std::size_t comma = unified.find(',', start);
    if (comma == Text::npos) comma = unified.size();
    const Text item = Trimmed(unified.substr(start, comma - start));
    if (!item.empty()) {
      if (!joined.empty()) joined += ',';
      joined += item;
    }
    // After the last item `start` is size() + 1, which ends the loop.
    start = comma + 1;
  }
  return joined;
}

SettingsValues Normalized(SettingsValues values) {
  values.relay = Trimmed(values.relay);
  values.api = Trimmed(values.api);
  values.ca = Trimmed(values.ca);
  // Same range as ParseConnections, so a stored value reads back unchanged.
  values.connections = std::clamp(values.connections, kMinConnections, kMaxConnections);
  values.preview = NormalizePreview(values.preview);
  return values;
}

Text CheckSettingsValues(const SettingsValues& values) {
  // Only the first problem is reported, in this order: relay, then api, then CA. An empty value is
  // accepted because it means the default.
  if (!values.relay.empty() && !IsAddress(values.relay))
    return text::Literal("中转服务器地址须以 http:// 或 https:// 开头");
  if (!values.api.empty() && !IsAddress(values.api))
    return text::Literal("平台接口地址须以 http:// 或 https:// 开头");
  if (!values.ca.empty() && !IsReadableFile(values.ca))
    return text::Literal("CA证书文件不存在或不能读取：") + values.ca;
  return {};
}

SettingsValues ReadSettingsValues() {
  SettingsValues values;
  values.relay = SettingsFile::Read("Server", "relay");
  values.api = SettingsFile::Read("Server", "api");
  values.ca = SettingsFile::Read("Server", "ca");
  // A missing key reads as "", so it gives 1.
  values.connections = ParseConnections(SettingsFile::Read("Push", "connections"));
  values.preview = SettingsFile::Read("Push", "preview");
  return values;
}

bool WriteSettingsValues(const SettingsValues& before, const SettingsValues& after) {
  bool ok = true;
  const auto write = [&ok](const char* section, const char* key, const Text& was, const Text& now) {
    // The write comes before `&& ok`, so every changed key is still written after an earlier
    // failure.
    if (now != was) ok = SettingsFile::Write(section, key, now) && ok;
  };
  write("Server", "relay", before.relay, after.relay);
  write("Server", "api", before.api, after.api);
  write("Server", "ca", before.ca, after.ca);
  // Connections are compared as decimal text, so an unchanged count is not written.
  write("Push", "connections", std::to_string(before.connections), std::to_string(after.connections));
  write("Push", "preview", before.preview, after.preview);
  return ok;
}

}  // namespace tplpush::store
