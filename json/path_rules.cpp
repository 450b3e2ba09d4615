#include "json/path_rules.h"

namespace tplpush::json {
namespace {

bool IsAsciiNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Non-ASCII characters that the script reads as blanks or line breaks:
// U+00A0, U+1680, U+2000 to U+203F (the spaces, U+2028 and U+2029 among
// them), U+3000 and U+FEFF.
bool IsScriptBlank(std::string_view s, std::size_t at) {
  const std::string_view rest = s.substr(at);
  return rest.starts_with("\xC2\xA0") || rest.starts_with("\xE1\x9A\x80") || rest.starts_with("\xE2\x80") ||
         rest.starts_with("\xE3\x80\x80") || rest.starts_with("\xEF\xBB\xBF");
}

// Length of the name part starting at `at` (one byte, or a whole non-ASCII
// character); 0 when none starts there.
std::size_t NameUnit(std::string_view s, std::size_t at, bool first) {
  if (at >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return IsAsciiNameStart(c) || (!first && IsDigit(c)) ? 1 : 0;
  if (c < 0xC0 || IsScriptBlank(s, at)) return 0;
  std::size_t n = 1;
  while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Length of the name starting at `from`; 0 when none starts there.
std::size_t NameLength(std::string_view s, std::size_t from) {
  std::size_t i = from;
  for (std::size_t n; (n = NameUnit(s, i, i == from)) > 0;) i += n;
  return i - from;
}

}  // namespace

std::string_view RootPrefix(std::string_view path) {
  if (path.empty() || path.front() == '[') return "da";
  return "da.";
}

bool IsPlainPath(std::string_view path) {
  std::size_t i = NameLength(path, 0);
  if (i == 0) return false;
  while (i < path.size()) {
    if (path[i] == '.') {
      const std::size_t n = NameLength(path, i + 1);
      if (n == 0) return false;
      i += 1 + n;
    } else if (path[i] == '[') {
      std::size_t j = i + 1;
      while (j < path.size() && IsDigit(static_cast<unsigned char>(path[j]))) ++j;
      if (j == i + 1 || j >= path.size() || path[j] != ']') return false;
      i = j + 1;
    } else {
      return false;
    }
  }
  return true;
}

std::string_view LeadingName(std::string_view path) {
  const std::string_view name = path.substr(0, NameLength(path, 0));
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return {};
  return name;
}

std::vector<std::string_view> PathNames(std::string_view path) {
  std::vector<std::string_view> names;
  if (!IsPlainPath(path)) return names;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '[') {
      i = path.find(']', i) + 1;
      continue;
    }
    if (path[i] == '.') ++i;
    const std::size_t n = NameLength(path, i);
    names.push_back(path.substr(i, n));
    i += n;
  }
  return names;
}

std::vector<std::string_view> SplitSegments(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos;) {
    out.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

}  // namespace tplpush::json
