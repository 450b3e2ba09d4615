/*
 * Parses spreadsheet number format codes into tokens. SplitFormatSections cuts a code at
 * semicolons that are not inside quotes or brackets and are not escaped. ReadFormatSection then
 * tokenizes one section, with ReadBracket handling bracketed parts: a currency symbol and locale,
 * an elapsed time, or a colour. A section holding any date token gets a second pass: m runs beside
 * hours or seconds become minutes, a point and zeros after seconds become fractions, and any
 * number token refuses the section. Whatever cannot be understood yields nullopt.
 */
#include "account/format_code.h"

#include <array>
#include <cstdlib>

namespace tplpush::account {
namespace {

using Kind = FormatKind;
using Token = FormatToken;
using Section = FormatSection;

// Byte length of a UTF-8 sequence from its lead byte; a continuation or invalid byte counts as 1
// so a scan still moves on.
std::size_t CodePointLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Lowers ASCII letters only; bytes of multibyte text pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must already be lower case; callers pass `at` below s.size(), so the subtraction cannot
// wrap.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[at + i]) != prefix[i]) return false;
  return true;
}

// The inside of [...]: a locale and currency, a colour, an elapsed time.
bool ReadBracket(std::string_view inside, Section& section) {
  if (inside.empty()) return false;
  if (inside.front() == '$') {
    const std::size_t dash = inside.find('-');
    // The symbol runs from after the '$' to the dash, or to the end without one: "$US$-409" has
    // its dash at 4 and gives "US$".
    const std::string_view symbol = inside.substr(1, dash == std::string_view::npos ? dash : dash - 1);
    if (!symbol.empty()) section.tokens.push_back({Kind::kLiteral, std::string(symbol)});
    if (dash != std::string_view::npos) {
      const std::string locale(inside.substr(dash + 1));
      char* end = nullptr;
      // The locale is hexadecimal, "409" giving 0x409; strtoul leaves `end` at the terminator for
      // an empty string too, hence the separate empty test, and any non-hex character after it
      // refuses the bracket.
      const unsigned long lcid = std::strtoul(locale.c_str(), &end, 16);
      if (locale.empty() || *end != '\0') return false;
      const unsigned long language = lcid & 0xFFFF;
      if (language == 0xF800) section.longDate = true;
      if (language == 0xF400) section.longTime = true;
      // The low ten bits are the primary language: 0x804 & 0x3FF is 0x04, so that locale marks the
      // section as Chinese.
      section.chinese = (language & 0x3FF) == 0x04;
    }
    return true;
  }
  const char first = Lower(inside.front());
  if (first == 'h' || first == 'm' || first == 's') {
    // Every letter must match the first, so "[hh]" gives an elapsed hour of count 2 while "[hm]"
    // is refused.
    for (const char c : inside)
      if (Lower(c) != first) return false;
    const Kind kind = first == 'h'   ? Kind::kElapsedHour
                      : first == 'm' ? Kind::kElapsedMinute
                                     : Kind::kElapsedSecond;
    section.tokens.push_back({kind, {}, static_cast<int>(inside.size())});
    return true;
  }
  static constexpr std::array<std::string_view, 8> kColours = {"black",   "blue", "cyan",  "green",
                                                               "magenta", "red",  "white", "yellow"};
  std::string lower;
  for (const char c : inside) lower += Lower(c);
  // A colour is accepted but adds no token, as does "Color" followed by digits only, such as
  // "[Color10]".
  for (const std::string_view colour : kColours)
    if (lower == colour) return true;
  if (lower.rfind("color", 0) == 0 && lower.size() > 5 &&
      lower.find_first_not_of("0123456789", 5) == std::string::npos)
    return true;
  return false;  // conditions, [DBNum1] and the like
}

}  // namespace

bool IsDateKind(FormatKind kind) {
  switch (kind) {
    case Kind::kYear:
    case Kind::kMonth:
    case Kind::kMinute:
    case Kind::kDay:
    case Kind::kHour:
    case Kind::kSecond:
    case Kind::kSubSecond:
    case Kind::kElapsedHour:
    case Kind::kElapsedMinute:
    case Kind::kElapsedSecond:
    case Kind::kAmPm:
    case Kind::kWeekdayCn:
      return true;
    default:
      return false;
  }
}

std::optional<FormatSection> ReadFormatSection(std::string_view code) {
  Section section;
  std::vector<Token>& tokens = section.tokens;
  // Consecutive literal text joins the last literal token, so "\a\b" yields one token "ab".
  const auto literal = [&](std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == Kind::kLiteral)
      tokens.back().text.append(text);
    else
      tokens.push_back({Kind::kLiteral, std::string(text)});
  };
  // Counts letters equal to the one at `at`, ignoring case, so "yyyy" gives 4; the count is always
  // at least 1.
  const auto run = [&](std::size_t at) {
    std::size_t end = at;
    while (end < code.size() && Lower(code[end]) == Lower(code[at])) ++end;
    return static_cast<int>(end - at);
  };
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    // The byte length of the character at `at`, or 0 past the end, so a trailing backslash,
    // underscore or asterisk refuses the code.
    const auto next = [&](std::size_t at) { return at < code.size() ? CodePointLength(code[at]) : 0; };
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      literal(code.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '\\') {
      const std::size_t n = next(i + 1);
      if (n == 0) return std::nullopt;
      literal(code.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '_') {
      const std::size_t n = next(i + 1);
      if (n == 0) return std::nullopt;
      literal(" ");
      i += 1 + n;
    } else if (c == '*') {
      // An asterisk's repeat-fill character is dropped.
      const std::size_t n = next(i + 1);
      if (n == 0) return std::nullopt;
      i += 1 + n;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos || !ReadBracket(code.substr(i + 1, close - i - 1), section))
        return std::nullopt;
      i = close + 1;
    } else if (code.substr(i).rfind("上午/下午", 0) == 0) {
      tokens.push_back({Kind::kAmPm, "上午/下午"});
      i += std::string_view("上午/下午").size();
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t n = CodePointLength(c);
      // A multibyte sequence cut off by the end of the code is refused.
      if (i + n > code.size()) return std::nullopt;
      literal(code.substr(i, n));
      i += n;
    } else if (code.substr(i).rfind("G/通用格式", 0) == 0) {
      // General as a Chinese Excel writes it into its own codes.
      tokens.push_back({Kind::kGeneral});
      i += std::string_view("G/通用格式").size();
    } else if (StartsWithNoCase(code, i, "general")) {
      tokens.push_back({Kind::kGeneral});
      i += 7;
    } else if (StartsWithNoCase(code, i, "am/pm")) {
      // am/pm is tried before a/p, and both before the 'a' weekday branch; the text is kept as
      // written so its letter case can be reproduced.
      tokens.push_back({Kind::kAmPm, std::string(code.substr(i, 5))});
      i += 5;
    } else if (StartsWithNoCase(code, i, "a/p")) {
      tokens.push_back({Kind::kAmPm, std::string(code.substr(i, 3))});
      i += 3;
    } else if (c == '@') {
      tokens.push_back({Kind::kTextValue});
      section.text = true;
      ++i;
    } else if (c == '0' || c == '#' || c == '?') {
      tokens.push_back({Kind::kDigit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      tokens.push_back({Kind::kPoint});
      ++i;
    } else if (c == ',') {
      tokens.push_back({Kind::kComma});
      ++i;
    } else if (c == '%') {
      tokens.push_back({Kind::kPercent});
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
      tokens.push_back({Kind::kExponent, std::string(1, code[i + 1])});
      i += 2;
    } else if (Lower(c) == 'a') {
      const int n = run(i);
      if (n < 3) return std::nullopt;
      tokens.push_back({Kind::kWeekdayCn, {}, n});
      i += n;
    } else if (Lower(c) == 'y' || Lower(c) == 'm' || Lower(c) == 'd' || Lower(c) == 'h' || Lower(c) == 's') {
      const int n = run(i);
      const char l = Lower(c);
      const Kind kind = l == 'y'   ? Kind::kYear
                        : l == 'm' ? Kind::kMonth
                        : l == 'd' ? Kind::kDay
                        : l == 'h' ? Kind::kHour
                                   : Kind::kSecond;
      tokens.push_back({kind, {}, n});
      i += n;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      return std::nullopt;  // eras (e, g, b) and letters that mean nothing here
    } else {
      literal(code.substr(i, 1));
      ++i;
    }
  }
  for (const Token& token : tokens)
    if (IsDateKind(token.kind)) section.date = true;
  if (!section.date) return section;

  // Dates: "m" right after hours or right before seconds is minutes; a point
  // and zeros after seconds are its fractions; other number signs are not
  // understood in a date.
  const auto neighbour = [&](std::size_t from, int step) -> const Token* {
    for (long k = static_cast<long>(from) + step; k >= 0 && k < static_cast<long>(tokens.size()); k += step)
      if (IsDateKind(tokens[static_cast<std::size_t>(k)].kind)) return &tokens[static_cast<std::size_t>(k)];
    return nullptr;
  };
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    // Only m and mm can mean minutes; with an hour before or seconds after, looking past non-date
    // tokens, "h:mm:ss" turns mm into minutes, while "yyyy-mm-dd" keeps months.
    if (tokens[k].kind != Kind::kMonth || tokens[k].count > 2) continue;
    const Token* before = neighbour(k, -1);
    const Token* after = neighbour(k, 1);
    if ((before && (before->kind == Kind::kHour || before->kind == Kind::kElapsedHour)) ||
        (after && (after->kind == Kind::kSecond || after->kind == Kind::kElapsedSecond)))
      tokens[k].kind = Kind::kMinute;
  }
  // With "ss.000", three zeros after the point become a sub-second token of count 3; more than
  // three zeros refuse the section. Other points and commas become literal text, and any other
  // number token refuses the section.
  std::vector<Token> resolved;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Kind kind = tokens[k].kind;
    if (kind == Kind::kPoint) {
      std::size_t zeros = 0;
      while (k + 1 + zeros < tokens.size() && tokens[k + 1 + zeros].kind == Kind::kDigit &&
             tokens[k + 1 + zeros].text == "0")
        ++zeros;
      // Looks at the token just before the point, so any literal between the seconds and the point
      // leaves the point as text.
      const bool afterSeconds = !resolved.empty() && (resolved.back().kind == Kind::kSecond ||
                                                      resolved.back().kind == Kind::kElapsedSecond);
      if (zeros > 0 && afterSeconds) {
        if (zeros > 3) return std::nullopt;
        resolved.push_back({Kind::kSubSecond, {}, static_cast<int>(zeros)});
        k += zeros;
      } else {
        resolved.push_back({Kind::kLiteral, "."});
      }
    } else if (kind == Kind::kComma) {
      resolved.push_back({Kind::kLiteral, ","});
    } else if (kind == Kind::kLiteral || IsDateKind(kind)) {
      resolved.push_back(tokens[k]);
    } else {
      return std::nullopt;
    }
  }
  tokens = std::move(resolved);
  return section;
}

// Quoted and bracketed text is jumped over to its close, or to the end when unclosed, so a ';'
// inside does not split. There is always at least one section: "0;-0;" gives three, the last
// empty.
std::vector<std::string_view> SplitFormatSections(std::string_view code) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      i = close == std::string_view::npos ? code.size() : close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // Skipping one byte after an escape is enough: the remaining bytes of a multibyte character
      // are all 0x80 or above and can never be ';'.
      ++i;
    } else if (c == ';') {
      sections.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(code.substr(start));
  return sections;
}

}  // namespace tplpush::account
