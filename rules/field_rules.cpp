#include "rules/field_rules.h"

#include <algorithm>
#include <vector>

#include "rules/utf8_chars.h"

namespace tplpush::rules {
namespace {

using Chars = std::vector<char32_t>;

constexpr std::size_t kNameLettersMax = 20;
constexpr std::size_t kAmountDigitsMax = 10;

// A cursor over a value's characters for the date and time forms.
class Cursor {
 public:
  explicit Cursor(const Chars& chars) : chars_(chars) {}
  bool AtEnd() const { return pos_ == chars_.size(); }
  std::size_t Pos() const { return pos_; }
  void Reset(std::size_t pos) { pos_ = pos; }
  bool Take(char32_t c) {
    if (pos_ < chars_.size() && chars_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void SkipSpaces() {
    while (pos_ < chars_.size() && chars_[pos_] == ' ') ++pos_;
  }
  // `min` to `max` digits, their value in `value`.
  bool Digits(std::size_t min, std::size_t max, int& value) {
    std::size_t n = 0;
    value = 0;
    while (pos_ < chars_.size() && n < max && IsAsciiDigit(chars_[pos_])) {
      value = value * 10 + static_cast<int>(chars_[pos_] - '0');
      ++pos_;
      ++n;
    }
    return n >= min;
  }

 private:
  const Chars& chars_;
  std::size_t pos_ = 0;
};

bool Month(int m) { return m >= 1 && m <= 12; }
bool Day(int d) { return d >= 1 && d <= 31; }

// HH:MM or HH:MM:SS, 24-hour.
bool ReadClock(Cursor& in) {
  const std::size_t start = in.Pos();
  int h = 0, m = 0, s = 0;
  if (in.Digits(1, 2, h) && h < 24 && in.Take(':') && in.Digits(2, 2, m) && m < 60) {
    const std::size_t afterMinutes = in.Pos();
    if (!(in.Take(':') && in.Digits(2, 2, s) && s < 60)) in.Reset(afterMinutes);
    return true;
  }
  in.Reset(start);
  return false;
}

// y年m月d日, y年m月, m月d日; or with one of - / . between: y-m-d, y-m, m-d.
bool ReadDay(Cursor& in) {
  const std::size_t start = in.Pos();
  int a = 0, b = 0, c = 0;
  // The Chinese forms.
  if (in.Digits(4, 4, a) && in.Take(U'年') && in.Digits(1, 2, b) && Month(b) && in.Take(U'月')) {
    const std::size_t afterMonth = in.Pos();
    if (in.Digits(1, 2, c) && Day(c) && in.Take(U'日')) return true;
    in.Reset(afterMonth);
    return true;
  }
  in.Reset(start);
  if (in.Digits(1, 2, b) && Month(b) && in.Take(U'月') && in.Digits(1, 2, c) && Day(c) && in.Take(U'日'))
    return true;
  in.Reset(start);
  // The joined forms.
  for (const char32_t sep : {U'-', U'/', U'.'}) {
    if (in.Digits(4, 4, a) && in.Take(sep) && in.Digits(1, 2, b) && Month(b)) {
      const std::size_t afterMonth = in.Pos();
      if (in.Take(sep) && in.Digits(1, 2, c) && Day(c)) return true;
      in.Reset(afterMonth);
      return true;
    }
    in.Reset(start);
    if (in.Digits(1, 2, b) && Month(b) && in.Take(sep) && in.Digits(1, 2, c) && Day(c)) {
      // A month and day must not be the start of a clock ("1-2:30").
      return true;
    }
    in.Reset(start);
  }
  return false;
}

// A point in time: [day] clock (time fields) or day [clock] (date fields).
bool ReadPoint(Cursor& in, bool clockRequired) {
  const std::size_t start = in.Pos();
  if (ReadDay(in)) {
    const std::size_t afterDay = in.Pos();
    in.SkipSpaces();
    if (ReadClock(in)) return true;
    in.Reset(afterDay);
    if (!clockRequired) return true;
    in.Reset(start);
  }
  return clockRequired && ReadClock(in);
}

// One point, or two joined by "~" (a span).
bool IsTimeOrDate(const Chars& chars, bool clockRequired) {
  Cursor in(chars);
  if (!ReadPoint(in, clockRequired)) return false;
  in.SkipSpaces();
  if (in.Take(U'~')) {
    in.SkipSpaces();
    if (!ReadPoint(in, clockRequired)) return false;
  }
  return in.AtEnd();
}

bool IsCurrencySign(char32_t c) { return c == U'¥' || c == U'￥' || c == U'$' || c == U'€' || c == U'£'; }

// A currency sign (optional), at most 10 digits, decimals (optional), and
// "元" at the end (optional).
bool IsAmount(const Chars& chars) {
  std::size_t i = 0;
  const std::size_t n = chars.size();
  if (i < n && IsCurrencySign(chars[i])) ++i;
  std::size_t digits = 0;
  while (i < n && IsAsciiDigit(chars[i])) ++i, ++digits;
  if (digits == 0 || digits > kAmountDigitsMax) return false;
  if (i < n && chars[i] == '.') {
    ++i;
    std::size_t decimals = 0;
    while (i < n && IsAsciiDigit(chars[i])) ++i, ++decimals;
    if (decimals == 0) return false;
  }
  if (i < n && chars[i] == U'元') ++i;
  return i == n;
}

// Digits with at most one decimal point between them.
bool IsNumber(const Chars& chars) {
  bool point = false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (IsAsciiDigit(chars[i])) continue;
    if (chars[i] != '.' || point || i == 0 || i + 1 == chars.size()) return false;
    point = true;
  }
  return true;
}

bool All(const Chars& chars, bool (*test)(char32_t)) { return std::all_of(chars.begin(), chars.end(), test); }

bool IsCarNumber(const Chars& chars) {
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const bool end = i == 0 || i + 1 == chars.size();
    if (IsAsciiLetter(chars[i]) || IsAsciiDigit(chars[i]) || (end && IsHan(chars[i]))) continue;
    return false;
  }
  return true;
}

bool IsTime(const Chars& chars) { return IsTimeOrDate(chars, true); }
bool IsDate(const Chars& chars) { return IsTimeOrDate(chars, false); }

bool IsNumberCharacter(char32_t c) { return IsAsciiDigit(c) || c == '.'; }
bool IsNotHan(char32_t c) { return !IsHan(c); }
bool IsPhoneCharacter(char32_t c) { return IsAsciiDigit(c) || (IsSymbol(c) && c < 0x80); }

// A kind: its rule, and what it asks of a value beyond its length: every
// character passing `character` (else kCharacters), then the whole passing
// `whole` (else `wholeFault`); a null test asks nothing. Thing, name and
// const take any characters here (a name's own rule is in CheckFieldValue).
struct Kind {
  FieldRule rule;
  bool (*character)(char32_t) = nullptr;
  bool (*whole)(const Chars&) = nullptr;
  FieldFault wholeFault = FieldFault::kFormat;
};

constexpr Kind kKinds[] = {
    {{FieldKind::kThing, "thing", 20, "事物", "20个以内字符"}},
    {{FieldKind::kNumber, "number", 32, "数字", "32位以内数字，可带小数"}, IsNumberCharacter, IsNumber},
    {{FieldKind::kLetter, "letter", 32, "字母", "32位以内字母"}, IsAsciiLetter},
    {{FieldKind::kSymbol, "symbol", 5, "符号", "5位以内符号"}, IsSymbol},
    {{FieldKind::kCharacterString, "character_string", 32, "字符串", "32位以内数字、字母或符号"}, IsNotHan},
    {{FieldKind::kTime, "time", 0, "时间", "时间，如 2026年12月13日 09:30 或 2026-12-13 09:30"},
     nullptr,
     IsTime},
    {{FieldKind::kDate, "date", 0, "日期", "日期，如 2026年12月13日 或 2026-12-13"}, nullptr, IsDate},
    {{FieldKind::kAmount, "amount", 0, "金额", "金额，如 ¥12.30 或 12.30元（整数至多10位）"},
     nullptr,
     IsAmount},
    {{FieldKind::kPhoneNumber, "phone_number", 17, "电话", "17位以内数字或符号"}, IsPhoneCharacter},
    {{FieldKind::kCarNumber, "car_number", 8, "车牌", "8位以内车牌，首尾可为汉字，其余为字母或数字"},
     nullptr,
     IsCarNumber,
     FieldFault::kCharacters},
    {{FieldKind::kName, "name", 10, "姓名", "10个以内汉字或20个以内字母或符号"}},
    {{FieldKind::kPhrase, "phrase", 5, "汉字", "5个以内汉字"}, IsHan},
    {{FieldKind::kConst, "const", 0, "常量", "模板给定的值"}},
};

// The kind of a field key: the key without its trailing digits names it
// ("thing12" -> thing).
const Kind* KindOfKey(std::string_view key) {
  std::size_t end = key.size();
  while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9') --end;
  const std::string_view prefix = key.substr(0, end);
  for (const Kind& kind : kKinds)
    if (kind.rule.prefix == prefix) return &kind;
  return nullptr;
}

std::optional<FieldProblem> Problem(const FieldRule& rule, FieldFault fault, std::size_t length,
                                    std::size_t limit = 0) {
  return FieldProblem{.rule = &rule, .fault = fault, .length = length, .limit = limit};
}

}  // namespace

const FieldRule* RuleOfKey(std::string_view key) {
  const Kind* kind = KindOfKey(key);
  return kind != nullptr ? &kind->rule : nullptr;
}

std::optional<FieldProblem> CheckFieldValue(std::string_view key, std::string_view utf8) {
  const Kind* kind = KindOfKey(key);
  if (kind == nullptr || utf8.empty() || kind->rule.kind == FieldKind::kConst) return std::nullopt;
  const FieldRule& rule = kind->rule;
  const std::optional<Chars> decoded = CodePoints(utf8);
  if (!decoded) return Problem(rule, FieldFault::kCharacters, 0);
  const Chars& chars = *decoded;
  const std::size_t length = chars.size();
  if (std::any_of(chars.begin(), chars.end(), IsControl))
    return Problem(rule, FieldFault::kCharacters, length);

  // Names: Chinese (alone or mixed with letters) up to 10, letters and
  // symbols alone up to 20; never digits.
  if (rule.kind == FieldKind::kName) {
    if (std::any_of(chars.begin(), chars.end(), IsAsciiDigit))
      return Problem(rule, FieldFault::kCharacters, length);
    const bool chinese = std::any_of(chars.begin(), chars.end(), IsHan);
    const std::size_t limit = chinese ? rule.maxChars : kNameLettersMax;
    if (length > limit) return Problem(rule, FieldFault::kTooLong, length, limit);
    return std::nullopt;
  }
  if (rule.maxChars != 0 && length > rule.maxChars)
    return Problem(rule, FieldFault::kTooLong, length, rule.maxChars);

  if (kind->character != nullptr && !All(chars, kind->character))
    return Problem(rule, FieldFault::kCharacters, length);
  if (kind->whole != nullptr && !kind->whole(chars)) return Problem(rule, kind->wholeFault, length);
  return std::nullopt;
}

}  // namespace tplpush::rules
