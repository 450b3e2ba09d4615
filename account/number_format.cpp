#include "account/number_format.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tplpush::account {
namespace {

// ---------------------------------------------------------------- decimals

// A non-negative number as decimal digits: 0.d1d2... × 10^exponent, the
// digits without leading or trailing zeros ("" is zero).
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The value to 15 significant digits, as a spreadsheet keeps it.
Decimal DecimalOf(double value) {
  Decimal d;
  value = std::fabs(value);
  if (value == 0 || !std::isfinite(value)) return d;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  // "d.dddddddddddddde±XX"
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  d.exponent = std::atoi(p + 1) + 1;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  d.digits = digits.substr(lead);
  d.exponent -= static_cast<int>(lead);
  return d;
}

// Rounds half away from zero to `fraction` digits after the point.
void RoundTo(Decimal& d, int fraction) {
  const long keep = static_cast<long>(d.exponent) + fraction;
  if (static_cast<long>(d.digits.size()) <= keep) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

std::string IntegerDigits(const Decimal& d) {
  if (d.digits.empty() || d.exponent <= 0) return {};
  std::string out = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), d.exponent));
  out.append(static_cast<std::size_t>(d.exponent) - out.size(), '0');
  return out;
}

std::string FractionDigits(const Decimal& d, int count) {
  std::string out(static_cast<std::size_t>(count), '0');
  for (int i = 0; i < count; ++i) {
    const long index = static_cast<long>(d.exponent) + i;  // digit i+1 after the point
    if (index >= 0 && index < static_cast<long>(d.digits.size()))
      out[static_cast<std::size_t>(i)] = d.digits[static_cast<std::size_t>(index)];
  }
  return out;
}

std::string ExponentText(int exponent, int minDigits) {
  std::string digits = std::to_string(std::abs(exponent));
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

// ---------------------------------------------------------------- tokens

enum class Kind {
  kLiteral,
  kDigit,  // 0 # ?
  kPoint,  // the decimal point
  kComma,  // thousands separator or scaling
  kPercent,
  kExponent,  // E+ or E- (text holds the sign)
  kGeneral,
  kTextValue,  // @
  kYear,
  kMonth,
  kMinute,
  kDay,
  kHour,
  kSecond,
  kSubSecond,  // .0 .00 .000 after seconds
  kElapsedHour,
  kElapsedMinute,
  kElapsedSecond,
  kAmPm,       // text holds the form written
  kWeekdayCn,  // aaa aaaa
};

struct Token {
  Kind kind;
  std::string text{};
  int count = 0;
};

struct Section {
  std::vector<Token> tokens;
  bool chinese = false;   // [$-804] and the other Chinese locales
  bool longDate = false;  // [$-F800]: the system's long date
  bool longTime = false;  // [$-F400]: the system's time
  bool date = false;
  bool text = false;  // holds @
};

std::size_t CodePointLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[at + i]) != prefix[i]) return false;
  return true;
}

bool IsDateKind(Kind kind) {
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

// The inside of [...]: a locale and currency, a colour, an elapsed time.
bool ReadBracket(std::string_view inside, Section& section) {
  if (inside.empty()) return false;
  if (inside.front() == '$') {
    const std::size_t dash = inside.find('-');
    const std::string_view symbol = inside.substr(1, dash == std::string_view::npos ? dash : dash - 1);
    if (!symbol.empty()) section.tokens.push_back({Kind::kLiteral, std::string(symbol)});
    if (dash != std::string_view::npos) {
      const std::string locale(inside.substr(dash + 1));
      char* end = nullptr;
      const unsigned long lcid = std::strtoul(locale.c_str(), &end, 16);
      if (locale.empty() || *end != '\0') return false;
      const unsigned long language = lcid & 0xFFFF;
      if (language == 0xF800) section.longDate = true;
      if (language == 0xF400) section.longTime = true;
      section.chinese = (language & 0x3FF) == 0x04;
    }
    return true;
  }
  const char first = Lower(inside.front());
  if (first == 'h' || first == 'm' || first == 's') {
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
  for (const std::string_view colour : kColours)
    if (lower == colour) return true;
  if (lower.rfind("color", 0) == 0 && lower.size() > 5 &&
      lower.find_first_not_of("0123456789", 5) == std::string::npos)
    return true;
  return false;  // conditions, [DBNum1] and the like
}

std::optional<Section> Tokenize(std::string_view code) {
  Section section;
  std::vector<Token>& tokens = section.tokens;
  const auto literal = [&](std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == Kind::kLiteral)
      tokens.back().text.append(text);
    else
      tokens.push_back({Kind::kLiteral, std::string(text)});
  };
  const auto run = [&](std::size_t at) {
    std::size_t end = at;
    while (end < code.size() && Lower(code[end]) == Lower(code[at])) ++end;
    return static_cast<int>(end - at);
  };
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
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
      if (i + n > code.size()) return std::nullopt;
      literal(code.substr(i, n));
      i += n;
    } else if (StartsWithNoCase(code, i, "general")) {
      tokens.push_back({Kind::kGeneral});
      i += 7;
    } else if (StartsWithNoCase(code, i, "am/pm")) {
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
    if (tokens[k].kind != Kind::kMonth || tokens[k].count > 2) continue;
    const Token* before = neighbour(k, -1);
    const Token* after = neighbour(k, 1);
    if ((before && (before->kind == Kind::kHour || before->kind == Kind::kElapsedHour)) ||
        (after && (after->kind == Kind::kSecond || after->kind == Kind::kElapsedSecond)))
      tokens[k].kind = Kind::kMinute;
  }
  std::vector<Token> resolved;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Kind kind = tokens[k].kind;
    if (kind == Kind::kPoint) {
      std::size_t zeros = 0;
      while (k + 1 + zeros < tokens.size() && tokens[k + 1 + zeros].kind == Kind::kDigit &&
             tokens[k + 1 + zeros].text == "0")
        ++zeros;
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

// Splits at the semicolons that are not quoted, escaped or bracketed.
std::vector<std::string_view> SplitSections(std::string_view code) {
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
      ++i;
    } else if (c == ';') {
      sections.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(code.substr(start));
  return sections;
}

// ---------------------------------------------------------------- dates

struct DateTime {
  int year = 0;
  unsigned month = 0, day = 0;
  int weekday = 0;                                // 0 Sunday
  long long hours = 0, minutes = 0, seconds = 0;  // within the day
  long long totalHours = 0, totalMinutes = 0, totalSeconds = 0;
  long long subSeconds = 0;  // in units of 10^-precision seconds
};

constexpr long long kMaxSerial1900 = 2958465;  // 9999-12-31
constexpr long long kMaxSerial1904 = kMaxSerial1900 - 1462;

std::optional<DateTime> DateTimeOf(double value, DateSystem system, int precision) {
  if (!(value >= 0) || !std::isfinite(value)) return std::nullopt;
  long long scale = 1;
  for (int i = 0; i < precision; ++i) scale *= 10;
  const long long perDay = 86400 * scale;
  const double units = std::round(value * static_cast<double>(perDay));
  if (units > 9.0e15) return std::nullopt;
  const long long total = static_cast<long long>(units);
  const long long serialDay = total / perDay;
  const long long inDay = total % perDay;
  if (serialDay > (system == DateSystem::k1900 ? kMaxSerial1900 : kMaxSerial1904)) return std::nullopt;
  DateTime t;
  using namespace std::chrono;
  if (system == DateSystem::k1900) {
    // Day 60 is 1900-02-29, which never was; day 0 is "1900-01-00".
    if (serialDay == 0) {
      t.year = 1900, t.month = 1, t.day = 0;
    } else if (serialDay == 60) {
      t.year = 1900, t.month = 2, t.day = 29;
    } else {
      const sys_days base = serialDay < 60 ? sys_days(1899y / 12 / 31) : sys_days(1899y / 12 / 30);
      const year_month_day ymd(base + days(serialDay));
      t.year = static_cast<int>(ymd.year()), t.month = static_cast<unsigned>(ymd.month());
      t.day = static_cast<unsigned>(ymd.day());
    }
    t.weekday = static_cast<int>((serialDay + 6) % 7);
  } else {
    const year_month_day ymd(sys_days(1904y / 1 / 1) + days(serialDay));
    t.year = static_cast<int>(ymd.year()), t.month = static_cast<unsigned>(ymd.month());
    t.day = static_cast<unsigned>(ymd.day());
    t.weekday = static_cast<int>((serialDay + 5) % 7);
  }
  const long long secondsInDay = inDay / scale;
  t.subSeconds = inDay % scale;
  t.hours = secondsInDay / 3600;
  t.minutes = secondsInDay / 60 % 60;
  t.seconds = secondsInDay % 60;
  t.totalSeconds = total / scale;
  t.totalMinutes = t.totalSeconds / 60;
  t.totalHours = t.totalSeconds / 3600;
  return t;
}

std::string Padded(long long number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

constexpr std::array<std::string_view, 12> kMonthsEn = {"January",   "February", "March",    "April",
                                                        "May",       "June",     "July",     "August",
                                                        "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 12> kMonthsCn = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                                        "七月", "八月", "九月", "十月", "十一月", "十二月"};
constexpr std::array<std::string_view, 7> kDaysEn = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kDaysCn = {"日", "一", "二", "三", "四", "五", "六"};

std::optional<std::string> FormatDate(double value, const Section& section, DateSystem system) {
  int precision = 0;
  bool twelveHours = false;
  for (const Token& token : section.tokens) {
    if (token.kind == Kind::kSubSecond) precision = std::max(precision, token.count);
    if (token.kind == Kind::kAmPm) twelveHours = true;
  }
  const std::optional<DateTime> t = DateTimeOf(value, system, precision);
  if (!t) return std::nullopt;
  std::string out;
  for (const Token& token : section.tokens) {
    const int n = token.count;
    switch (token.kind) {
      case Kind::kLiteral:
        out += token.text;
        break;
      case Kind::kYear:
        out += n <= 2 ? Padded(t->year % 100, 2) : Padded(t->year, 4);
        break;
      case Kind::kMonth:
        if (n <= 2) {
          out += Padded(t->month, n);
        } else if (section.chinese) {
          out += n == 3 ? std::to_string(t->month) + "月" : std::string(kMonthsCn[t->month - 1]);
        } else {
          const std::string_view name = kMonthsEn[t->month - 1];
          out += n == 3 ? name.substr(0, 3) : n == 4 ? name : name.substr(0, 1);
        }
        break;
      case Kind::kDay:
        if (n <= 2) {
          out += Padded(t->day, n);
        } else if (section.chinese) {
          out += (n == 3 ? "周" : "星期") + std::string(kDaysCn[t->weekday]);
        } else {
          const std::string_view name = kDaysEn[t->weekday];
          out += n == 3 ? name.substr(0, 3) : name;
        }
        break;
      case Kind::kWeekdayCn:
        out += (n == 3 ? "" : "星期") + std::string(kDaysCn[t->weekday]);
        break;
      case Kind::kHour: {
        long long hour = t->hours;
        if (twelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += Padded(hour, std::min(n, 2));
        break;
      }
      case Kind::kMinute:
        out += Padded(t->minutes, std::min(n, 2));
        break;
      case Kind::kSecond:
        out += Padded(t->seconds, std::min(n, 2));
        break;
      case Kind::kSubSecond:
        out += "." + Padded(t->subSeconds, precision).substr(0, static_cast<std::size_t>(n));
        break;
      case Kind::kElapsedHour:
        out += Padded(t->totalHours, n);
        break;
      case Kind::kElapsedMinute:
        out += Padded(t->totalMinutes, n);
        break;
      case Kind::kElapsedSecond:
        out += Padded(t->totalSeconds, n);
        break;
      case Kind::kAmPm: {
        const bool pm = t->hours >= 12;
        if (token.text == "上午/下午" || section.chinese) {
          out += pm ? "下午" : "上午";
        } else if (token.text.size() == 3) {  // A/P, a/p
          out += pm ? token.text[2] : token.text[0];
        } else {  // AM/PM as written: "AM/PM" gives "AM", "am/pm" "am"
          out += pm ? token.text.substr(3, 2) : token.text.substr(0, 2);
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // An elapsed time takes what is above it: [h]:mm shows 25:30, not 1:30.
  return out;
}

// ---------------------------------------------------------------- numbers

std::string GeneralOf(double magnitude) {
  const Decimal d = DecimalOf(magnitude);
  if (d.digits.empty()) return "0";
  const int scientific = d.exponent - 1;
  if (scientific >= 15 || scientific < -4) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + (scientific < 0 ? "E-" : "E+") + ExponentText(scientific, 2);
  }
  std::string integer = IntegerDigits(d);
  if (integer.empty()) integer = "0";
  const int fraction = static_cast<int>(d.digits.size()) - d.exponent;
  return fraction > 0 ? integer + "." + FractionDigits(d, fraction) : integer;
}

// Places integer digits right to left into the placeholders, the leftmost
// taking any left over; `group` puts a comma between thousands.
std::vector<std::string> PlaceInteger(const std::string& digits, const std::vector<char>& holders,
                                      bool group) {
  std::vector<std::string> placed(holders.size());
  std::size_t taken = 0;  // digits used, from the right
  std::size_t position = 0;
  const auto emit = [&](std::string& into, char digit) {
    std::string piece(1, digit);
    if (group && position > 0 && position % 3 == 0) piece += ',';
    into.insert(0, piece);
    ++position;
  };
  for (std::size_t k = holders.size(); k-- > 0;) {
    const bool leftmost = k == 0;
    do {
      if (taken < digits.size()) {
        emit(placed[k], digits[digits.size() - 1 - taken]);
        ++taken;
      } else if (holders[k] == '0') {
        emit(placed[k], '0');
      } else if (holders[k] == '?') {
        placed[k].insert(0, " ");
      }
    } while (leftmost && taken < digits.size());
  }
  return placed;
}

std::optional<std::string> FormatNumberSection(double magnitude, bool minus, const Section& section) {
  const std::vector<Token>& tokens = section.tokens;
  // The number's parts: integer placeholders, the point, fraction
  // placeholders, the exponent and its placeholders.
  std::optional<std::size_t> point, exponent;
  std::vector<std::size_t> integer, fraction, exponentDigits;
  int percents = 0;
  bool general = false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    switch (tokens[k].kind) {
      case Kind::kDigit:
        (exponent ? exponentDigits : point ? fraction : integer).push_back(k);
        break;
      case Kind::kPoint:
        if (!point && !exponent) point = k;
        break;
      case Kind::kExponent:
        if (exponent) return std::nullopt;
        exponent = k;
        break;
      case Kind::kPercent:
        ++percents;
        break;
      case Kind::kGeneral:
      case Kind::kTextValue:
        general = true;
        break;
      default:
        break;
    }
  }
  const bool digits = !integer.empty() || !fraction.empty();
  if (general && digits) return std::nullopt;
  // A slash beside a placeholder is a fraction ("# ?/?").
  for (std::size_t k = 0; k < tokens.size(); ++k)
    if (tokens[k].kind == Kind::kLiteral && tokens[k].text.find('/') != std::string::npos &&
        ((k > 0 && tokens[k - 1].kind == Kind::kDigit) ||
         (k + 1 < tokens.size() && tokens[k + 1].kind == Kind::kDigit)))
      return std::nullopt;
  // Commas: between integer placeholders they group thousands; right after
  // the last placeholder of the number each divides by 1000; anywhere else
  // they are shown.
  std::optional<std::size_t> lastHolder;
  if (!fraction.empty())
    lastHolder = fraction.back();
  else if (!integer.empty())
    lastHolder = integer.back();
  std::vector<bool> hidden(tokens.size(), false);
  bool group = false;
  int scale = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind != Kind::kComma) continue;
    if (!integer.empty() && k > integer.front() && k < integer.back()) {
      group = true;
      hidden[k] = true;
      continue;
    }
    std::size_t back = k;
    while (back > 0 && tokens[back - 1].kind == Kind::kComma) --back;
    if (lastHolder && back > 0 && back - 1 == *lastHolder) {
      ++scale;
      hidden[k] = true;
    }
  }

  std::string generalText;
  std::vector<std::string> placed(tokens.size());
  std::string exponentText;
  if (general) {
    generalText = GeneralOf(magnitude);
  } else if (digits) {
    Decimal d = DecimalOf(magnitude);
    if (!d.digits.empty()) d.exponent += 2 * percents - 3 * scale;
    const int fractionCount = static_cast<int>(fraction.size());
    std::string integerDigits, fractionDigits;
    if (exponent) {
      // The mantissa has as many integer digits as placeholders; with a "#"
      // among several (##0.0E+0) the exponent is a multiple of their count.
      const int holders = std::max<int>(1, static_cast<int>(integer.size()));
      bool engineering = false;
      for (const std::size_t k : integer) engineering |= holders > 1 && tokens[k].text == "#";
      int power = 0;
      if (!d.digits.empty()) {
        const int leading = d.exponent - 1;
        power = engineering
                    ? (leading >= 0 ? leading / holders : -((holders - 1 - leading) / holders)) * holders
                    : leading - (holders - 1);
        Decimal m = d;
        m.exponent -= power;
        RoundTo(m, fractionCount);
        if (m.exponent > holders) {  // 9.99 rounded into 10.0
          power += engineering ? holders : 1;
          m = d;
          m.exponent -= power;
          RoundTo(m, fractionCount);
        }
        d = m;
        if (d.digits.empty()) power = 0;
      }
      integerDigits = IntegerDigits(d);
      fractionDigits = FractionDigits(d, fractionCount);
      const std::string& sign = tokens[*exponent].text;
      int zeros = 0;
      for (const std::size_t k : exponentDigits)
        if (tokens[k].text == "0") ++zeros;
      exponentText = "E" + std::string(power < 0 ? "-" : sign == "+" ? "+" : "") + ExponentText(power, zeros);
    } else {
      RoundTo(d, fractionCount);
      integerDigits = IntegerDigits(d);
      fractionDigits = FractionDigits(d, fractionCount);
    }
    std::vector<char> holders;
    for (const std::size_t k : integer) holders.push_back(tokens[k].text[0]);
    const std::vector<std::string> integerPlaced = PlaceInteger(integerDigits, holders, group);
    for (std::size_t i = 0; i < integer.size(); ++i) placed[integer[i]] = integerPlaced[i];
    const std::size_t lastNonZero = fractionDigits.find_last_not_of('0');
    for (std::size_t i = 0; i < fraction.size(); ++i) {
      const char holder = tokens[fraction[i]].text[0];
      if (lastNonZero != std::string::npos && i <= lastNonZero)
        placed[fraction[i]] = fractionDigits.substr(i, 1);
      else
        placed[fraction[i]] = holder == '0' ? "0" : holder == '?' ? " " : "";
    }
  }

  std::string out = minus ? "-" : "";
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    switch (token.kind) {
      case Kind::kLiteral:
        out += token.text;
        break;
      case Kind::kDigit:
        out += placed[k];
        break;
      case Kind::kPoint:
        out += k == point ? "." : "";
        break;
      case Kind::kComma:
        if (!hidden[k]) out += ",";
        break;
      case Kind::kPercent:
        out += "%";
        break;
      case Kind::kExponent:
        out += exponentText;
        break;
      case Kind::kGeneral:
      case Kind::kTextValue:
        out += generalText;
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string_view> BuiltinNumberFormat(unsigned id) {
  switch (id) {
    case 0:
      return "General";
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 5:
      return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6:
      return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7:
      return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8:
      return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 12:
      return "# ?/?";
    case 13:
      return "# ?\?/?\?";
    case 14:
      return "yyyy/m/d";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "yyyy/m/d h:mm";
    case 27:
      return "yyyy\"年\"m\"月\"";
    case 28:
      return "m\"月\"d\"日\"";
    case 29:
      return "m\"月\"d\"日\"";
    case 30:
      return "m-d-yy";
    case 31:
      return "yyyy\"年\"m\"月\"d\"日\"";
    case 32:
      return "h\"时\"mm\"分\"";
    case 33:
      return "h\"时\"mm\"分\"ss\"秒\"";
    case 34:
      return "上午/下午h\"时\"mm\"分\"";
    case 35:
      return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 36:
      return "yyyy\"年\"m\"月\"";
    case 37:
      return "#,##0 ;(#,##0)";
    case 38:
      return "#,##0 ;[Red](#,##0)";
    case 39:
      return "#,##0.00;(#,##0.00)";
    case 40:
      return "#,##0.00;[Red](#,##0.00)";
    case 41:
      return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42:
      return "_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ";
    case 43:
      return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
    case 44:
      return "_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mm:ss.0";
    case 48:
      return "##0.0E+0";
    case 49:
      return "@";
    case 50:
      return "yyyy\"年\"m\"月\"";
    case 51:
      return "m\"月\"d\"日\"";
    case 52:
      return "yyyy\"年\"m\"月\"";
    case 53:
      return "m\"月\"d\"日\"";
    case 54:
      return "m\"月\"d\"日\"";
    case 55:
      return "上午/下午h\"时\"mm\"分\"";
    case 56:
      return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 57:
      return "yyyy\"年\"m\"月\"";
    case 58:
      return "m\"月\"d\"日\"";
    default:
      return std::nullopt;
  }
}

std::string GeneralNumber(double value) {
  const std::string magnitude = GeneralOf(value);
  return value < 0 && magnitude != "0" ? "-" + magnitude : magnitude;
}

struct NumberFormat::Sections {
  std::vector<Section> sections;  // empty: General
};

std::optional<NumberFormat> NumberFormat::Parse(std::string_view code) {
  auto parsed = std::make_shared<Sections>();
  if (!code.empty()) {
    const std::vector<std::string_view> codes = SplitSections(code);
    if (codes.size() > 4) return std::nullopt;
    for (const std::string_view part : codes) {
      std::optional<Section> section = Tokenize(part);
      if (!section) return std::nullopt;
      parsed->sections.push_back(std::move(*section));
    }
  }
  NumberFormat format;
  format.sections_ = std::move(parsed);
  return format;
}

std::optional<std::string> NumberFormat::Format(double value, DateSystem system) const {
  if (!std::isfinite(value)) return std::nullopt;
  const std::vector<Section>& sections = sections_->sections;
  if (sections.empty()) return GeneralNumber(value);
  // The sections for numbers: positive;negative;zero; a fourth (or one
  // holding @ after the first) is for text.
  std::vector<const Section*> numeric;
  for (std::size_t i = 0; i < sections.size() && i < 3; ++i)
    if (i == 0 || !sections[i].text) numeric.push_back(&sections[i]);
  const Section* chosen = numeric.front();
  bool minus = value < 0;
  if (value < 0 && numeric.size() >= 2) {
    chosen = numeric[1];
    minus = false;
  } else if (value == 0 && numeric.size() >= 3) {
    chosen = numeric[2];
  }
  if (chosen->longDate) {
    static const Section kLongDate = *Tokenize("yyyy\"年\"m\"月\"d\"日\"");
    return FormatDate(value, kLongDate, system);
  }
  if (chosen->longTime) {
    static const Section kLongTime = *Tokenize("h:mm:ss");
    return FormatDate(value, kLongTime, system);
  }
  if (chosen->date) return FormatDate(value, *chosen, system);
  if (chosen->tokens.empty()) return std::string();
  return FormatNumberSection(std::fabs(value), minus, *chosen);
}

std::optional<std::string> FormatNumber(double value, std::string_view formatCode, DateSystem system) {
  const std::optional<NumberFormat> format = NumberFormat::Parse(formatCode);
  if (!format) return std::nullopt;
  return format->Format(value, system);
}

std::optional<double> SerialOfDateTime(int year, unsigned month, unsigned day, int hour, int minute,
                                       double second, DateSystem system) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!ymd.ok() || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second >= 60)
    return std::nullopt;
  long long serial = 0;
  if (system == DateSystem::k1900) {
    if (year < 1900) return std::nullopt;
    const sys_days date(ymd);
    serial = date < sys_days(1900y / 3 / 1) ? (date - sys_days(1899y / 12 / 31)).count()
                                            : (date - sys_days(1899y / 12 / 30)).count();
  } else {
    if (year < 1904) return std::nullopt;
    serial = (sys_days(ymd) - sys_days(1904y / 1 / 1)).count();
  }
  return static_cast<double>(serial) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace tplpush::account
