#include "json/path_rules.h"

namespace tplpush::json {
namespace {

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsNamePart(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the name starting at `from`; 0 when none starts there.
std::size_t NameLength(std::string_view s, std::size_t from) {
  if (from >= s.size() || !IsNameStart(static_cast<unsigned char>(s[from]))) return 0;
  std::size_t i = from + 1;
  while (i < s.size() && IsNamePart(static_cast<unsigned char>(s[i]))) ++i;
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
