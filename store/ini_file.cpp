#include "store/ini_file.h"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "store/file_lock.h"
#include "store/file_replace.h"
#include "store/ini_lines.h"
#include "store/ini_text_form.h"
#include "text/encoding.h"

namespace tplpush::store {

namespace {

using ini::Line;
using ini::LineKind;

// Up to the first 0 byte, as a C string argument would be.
std::string_view UpToNul(std::string_view s) {
  const std::size_t nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// A section or key name as the file functions take it: up to the first 0
// byte, leading characters up to 0x20 skipped; trailing blanks do not count
// either, since names in the file are compared without them.
std::string_view Name(std::string_view s) { return ini::Trim(UpToNul(s)); }

std::string PathArgument(const std::string& path) { return std::string(ini::TrimLeft(UpToNul(path))); }

// Index of the first section line named `section`, or lines.size().
std::size_t FindSection(const std::vector<Line>& lines, std::string_view section, bool utf8) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && ini::NamesEqual(lines[i].name, section, utf8)) return i;
  }
  return lines.size();
}

// One past the last line of the section that starts at `header`.
std::size_t SectionEnd(const std::vector<Line>& lines, std::size_t header) {
  std::size_t i = header + 1;
  while (i < lines.size() && lines[i].kind != LineKind::kSection) ++i;
  return i;
}

std::size_t FindKey(const std::vector<Line>& lines, std::size_t from, std::size_t to, std::string_view key,
                    bool utf8) {
  for (std::size_t i = from; i < to; ++i) {
    if (lines[i].kind == LineKind::kEntry && ini::NamesEqual(lines[i].name, key, utf8)) return i;
  }
  return to;
}

// The value as stored: it ends at its first line break.
std::string_view StoredValue(std::string_view value) {
  value = UpToNul(value);
  const std::size_t brk = value.find_first_of("\r\n");
  return brk == std::string_view::npos ? value : value.substr(0, brk);
}

std::string Entry(std::string_view key, std::string_view value, std::string_view lineBreak) {
  std::string line;
  line.reserve(key.size() + value.size() + 3);
  line.append(key).append("=").append(value).append(lineBreak);
  return line;
}

// The file's new contents with section/key set to value, all three already
// in the file's encoding.
std::string WithValue(const std::string& data, const ini::TextForm& form, std::string_view section,
                      std::string_view key, std::string_view value) {
  const std::string_view lineBreak = form.lineBreak;
  const std::vector<Line> lines = ini::SplitLines(data);
  const std::size_t header = FindSection(lines, section, form.utf8);
  std::string out;
  out.reserve(data.size() + section.size() + key.size() + value.size() + 8);

  if (header == lines.size()) {
    out = data;
    if (!out.empty() && out.back() != '\n') out.append(lineBreak);
    out.append("[").append(section).append("]").append(lineBreak);
    out.append(Entry(key, value, lineBreak));
    return out;
  }

  const std::size_t end = SectionEnd(lines, header);
  const std::size_t found = FindKey(lines, header + 1, end, key, form.utf8);
  if (found != end) {
    // Keep the key as the file spells it and everything around the line.
    const Line& line = lines[found];
    if (line.hasEquals) {
      out.append(data, 0, line.equalsPos);
    } else {
      out.append(data, 0, line.start).append(key);
    }
    out.append("=").append(value);
    out.append(line.end > line.contentEnd
                   ? std::string_view(data).substr(line.contentEnd, line.end - line.contentEnd)
                   : lineBreak);
    out.append(data, line.end);
    return out;
  }

  // A new key goes after the section's last non-blank line, so blank lines
  // that separate it from the next section stay where they are.
  std::size_t last = header;
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines[i].kind != LineKind::kBlank) last = i;
  }
  const Line& after = lines[last];
  out.append(data, 0, after.end);
  if (after.end == after.contentEnd) out.append(lineBreak);
  out.append(Entry(key, value, lineBreak));
  out.append(data, after.end);
  return out;
}

bool StorableName(std::string_view name) {
  return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

Text IniRead(const std::string& path, const Text& section, const Text& key) {
  const std::string file = PathArgument(path);
  const std::string_view sectionName = Name(section);
  const std::string_view keyName = Name(key);
  if (file.empty() || sectionName.empty() || keyName.empty()) return {};

  const std::optional<std::string> data = ReadWholeFile(file);
  if (!data) return {};
  const ini::TextForm form = ini::DetectTextForm(*data);
  const std::string sectionInFile = form.utf8 ? text::GbkToUtf8(Text(sectionName)) : Text(sectionName);
  const std::string keyInFile = form.utf8 ? text::GbkToUtf8(Text(keyName)) : Text(keyName);
  const std::vector<Line> lines = ini::SplitLines(*data);
  const std::size_t header = FindSection(lines, sectionInFile, form.utf8);
  if (header == lines.size()) return {};
  const std::size_t end = SectionEnd(lines, header);
  const std::size_t found = FindKey(lines, header + 1, end, keyInFile, form.utf8);
  if (found == end) return {};
  const std::string_view stored = UpToNul(lines[found].value);
  Text value = form.utf8 ? text::Utf8ToGbk(Text(stored)) : Text(stored);
  if (value.size() > kIniValueMaxBytes) value.resize(kIniValueMaxBytes);
  return value;
}

bool IniNamesStorable(const Text& section, const Text& key) {
  const std::string_view keyName = Name(key);
  return StorableName(Name(section)) && StorableName(keyName) && keyName.front() != '[';
}

bool IniWrite(const std::string& path, const Text& section, const Text& key, const Text& value,
              FileAccess access) {
  const std::string file = PathArgument(path);
  if (file.empty() || !IniNamesStorable(section, key)) return false;
  const std::string_view sectionName = Name(section);
  const std::string_view keyName = Name(key);

  // Read, changed and replaced under the file's lock, as the file is at this
  // moment: what another program wrote before stays.
  const std::string target = ReplacedPath(file);
  const std::optional<FileLock> lock = FileLock::Take(target);
  if (!lock) return false;
  std::string data;
  if (std::optional<std::string> old = ReadWholeFile(target)) {
    data = std::move(*old);
  } else if (::access(target.c_str(), F_OK) == 0) {
    return false;  // there, but unreadable: never replace what we cannot keep
  }
  const ini::TextForm form = ini::DetectTextForm(data);
  const std::string_view stored = StoredValue(value);
  if (!form.utf8) return ReplaceFile(target, WithValue(data, form, sectionName, keyName, stored), access);
  const std::string sectionInFile = text::GbkToUtf8(Text(sectionName));
  const std::string keyInFile = text::GbkToUtf8(Text(keyName));
  const std::string valueInFile = text::GbkToUtf8(Text(stored));
  return ReplaceFile(target, WithValue(data, form, sectionInFile, keyInFile, valueInFile), access);
}

}  // namespace tplpush::store
