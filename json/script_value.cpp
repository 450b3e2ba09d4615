#include "json/script_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "json/engine_text.h"

namespace tplpush::json {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ReadNumber(std::string_view text, double& out) {
  std::string_view s = Trim(text);
  bool negative = false;
  // from_chars takes no leading '+', so the sign is taken off here and applied at the end; a
  // second sign, as in "--1", then fails the digit check below.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only plain decimal forms: no "inf", "nan" or hexadecimal.
  if (s.empty() || !(IsDigit(s.front()) || (s.front() == '.' && s.size() > 1 && IsDigit(s[1])))) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Text after the number fails the whole read: "12abc" gives false, not 12.
  if (end != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: too small when the exponent is negative or
    // there is no integer part worth speaking of, else too large.
    const std::size_t e = s.find_first_of("eE");
    // Example: "1e-400" has an exponent starting with '-' and reads as 0, "1e400" reads as
    // HUGE_VAL, and a long "0.000…1" without an exponent has an all-zero integer part and reads as
    // 0; the sign is applied afterwards, so "-1e400" gives -HUGE_VAL.
    const std::string_view whole = s.substr(0, std::min(e, s.find('.')));
    const bool tiny = e != std::string_view::npos ? s.substr(e + 1).starts_with('-')
                                                  : whole.find_first_not_of('0') == std::string_view::npos;
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

Text FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Works like printf's %.15g: 0.1+0.2 gives "0.3", and 1e20 gives "1e+20", which the loop below
  // turns into "1E+20".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  if (ec != std::errc()) return {};
  Text out(buf, end);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

ScriptValue StringOnly(ScriptValue v) {
  if (v.kind != ScriptValue::Kind::kString) return ScriptValue{};
  return v;
}

bool ToTruth(const ScriptValue& v) {
  switch (v.kind) {
    case ScriptValue::Kind::kBoolean:
      return v.boolean;
    case ScriptValue::Kind::kNumber:
      return v.number != 0;
    case ScriptValue::Kind::kString: {
      // Blanks around the text are ignored and the words match in any letter case, so " TRUE " is
      // true; any other text is true only when it reads as a non-zero number, so "0.0" and "yes"
      // are both false.
      std::string_view s = Trim(v.engineText);
      if (EqualsNoCase(s, "true")) return true;
      if (EqualsNoCase(s, "false")) return false;
      double n = 0;
      return ReadNumber(s, n) && n != 0;
    }
    default:
      return false;
  }
}

Text ToText(const ScriptValue& v) {
  switch (v.kind) {
    case ScriptValue::Kind::kBoolean:
      return v.boolean ? "-1" : "0";
    case ScriptValue::Kind::kNumber:
      return FormatNumber(v.number);
    case ScriptValue::Kind::kString:
      return FromEngineText(v.engineText);
    default:
      return {};
  }
}

double ToDouble(const ScriptValue& v) {
  switch (v.kind) {
    case ScriptValue::Kind::kBoolean:
      return v.boolean ? -1 : 0;
    case ScriptValue::Kind::kNumber:
      return v.number;
    case ScriptValue::Kind::kString: {
      double n = 0;
      // A string that does not read as a number, such as "abc", gives 0, the same as "0".
      return ReadNumber(v.engineText, n) ? n : 0;
    }
    default:
      return 0;
  }
}

}  // namespace tplpush::json
