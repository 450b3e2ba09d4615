/*
 * Shows a number through an Excel-style format code. Parse splits the code into at most four
 * sections and reads each one with ReadFormatSection. Format picks a section by the value's sign
 * and by zero, hands date and time sections to FormatDateSection, and hands number sections to
 * FormatNumberSection. That routine works on exact decimal digits from DecimalOf rather than on
 * the double: it rounds them, places the integer and fraction digits into the placeholders, and
 * writes the tokens in order. A section that mixes General with placeholders, or that holds a
 * fraction, gives nullopt.
 */
#include "account/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "account/format_code.h"
#include "account/format_dates.h"

namespace tplpush::account {
namespace {

using Kind = FormatKind;
using Token = FormatToken;
using Section = FormatSection;

// ---------------------------------------------------------------- decimals

// A non-negative number as decimal digits: 0.d1d2... × 10^exponent, the
// digits without leading or trailing zeros ("" is zero).
struct Decimal {
  // Empty digits stand for zero, and zero always has exponent 0.
  std::string digits;
  int exponent = 0;
};

// The value to 15 significant digits, as a spreadsheet keeps it.
Decimal DecimalOf(double value) {
  Decimal d;
  value = std::fabs(value);
  // Zero, infinity and NaN all give the empty Decimal; the sign is dropped here, so callers carry
  // it.
  if (value == 0 || !std::isfinite(value)) return d;
  char buffer[40];
  // %.14e prints 15 significant digits: 1234.5 becomes 1.23450000000000e+03, so the exponent is
  // 3+1 = 4 and the digits are "12345", that is 0.12345 × 10^4.
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  // "d.dddddddddddddde±XX"
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  d.exponent = std::atoi(p + 1) + 1;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // Each leading zero removed lowers the exponent by one, so the value stays the same.
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  d.digits = digits.substr(lead);
  d.exponent -= static_cast<int>(lead);
  return d;
}

// Rounds half away from zero to `fraction` digits after the point.
void RoundTo(Decimal& d, int fraction) {
  // keep is how many digits stay: those before the point plus `fraction`. For 12.345 (digits
  // "12345", exponent 2) and fraction 2, keep is 4, and the fifth digit, 5, rounds the result up
  // to 12.35.
  const long keep = static_cast<long>(d.exponent) + fraction;
  if (static_cast<long>(d.digits.size()) <= keep) return;
  // With keep negative, the first digit lies past the digit that decides rounding, so the value
  // rounds to zero.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    // A carry through all nines adds a leading 1: 9.96 to one place becomes digits "1" with
    // exponent 2, that is 10.
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Gives zero the same form DecimalOf gives it.
  if (d.digits.empty()) d.exponent = 0;
}

std::string IntegerDigits(const Decimal& d) {
  // A value below 1 has no integer digits; the caller decides whether a 0 is shown.
  if (d.digits.empty() || d.exponent <= 0) return {};
  std::string out = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), d.exponent));
  // Zeros are padded for the places past the last significant digit: "12" with exponent 4 gives
  // "1200".
  out.append(static_cast<std::size_t>(d.exponent) - out.size(), '0');
  return out;
}

std::string FractionDigits(const Decimal& d, int count) {
  // Exactly `count` characters, with zeros where the value has no digit; nothing is rounded here.
  std::string out(static_cast<std::size_t>(count), '0');
  for (int i = 0; i < count; ++i) {
    const long index = static_cast<long>(d.exponent) + i;  // digit i+1 after the point
    if (index >= 0 && index < static_cast<long>(d.digits.size()))
      out[static_cast<std::size_t>(i)] = d.digits[static_cast<std::size_t>(index)];
  }
  return out;
}

std::string ExponentText(int exponent, int minDigits) {
  // Only the magnitude is written, and the caller writes the sign: -5 with at least 2 digits gives
  // "05".
  std::string digits = std::to_string(std::abs(exponent));
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

// ---------------------------------------------------------------- numbers

std::string GeneralOf(double magnitude) {
  const Decimal d = DecimalOf(magnitude);
  if (d.digits.empty()) return "0";
  const int scientific = d.exponent - 1;
  // General turns scientific from 10^15 up and below 10^-4: 0.0001 shows as it is, while 0.00001
  // (scientific -5) shows as 1E-05.
  if (scientific >= 15 || scientific < -4) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + (scientific < 0 ? "E-" : "E+") + ExponentText(scientific, 2);
  }
  std::string integer = IntegerDigits(d);
  if (integer.empty()) integer = "0";
  // fraction counts the significant digits after the point: 12.5 has digits "125" and exponent 2,
  // so one.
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
    // position counts digits placed from the right, so a comma follows every third digit once
    // another digit goes to its left: 1234567 grouped becomes 1,234,567.
    if (group && position > 0 && position % 3 == 0) piece += ',';
    into.insert(0, piece);
    ++position;
  };
  // The rightmost holder is filled first, and the leftmost keeps taking digits until none are
  // left, so 12345 in "#0" still shows all five digits.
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
        // Only the first point counts; any later point prints nothing in the output loop.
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
  // A section with both General and digit placeholders is not understood.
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
    // A comma strictly between the first and last integer placeholder turns grouping on and is not
    // shown itself.
    if (!integer.empty() && k > integer.front() && k < integer.back()) {
      group = true;
      hidden[k] = true;
      continue;
    }
    std::size_t back = k;
    while (back > 0 && tokens[back - 1].kind == Kind::kComma) --back;
    // Steps back over a run of commas; when the run follows the number's last placeholder, each
    // comma divides by 1000, so "0.0,," shows 1234567 as 1.2.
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
    // Percent signs and scaling commas move the decimal exponent instead of multiplying the
    // double: each % adds 2 and each scaling comma takes away 3.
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
        // In engineering form the leading exponent is rounded down to a multiple of the holder
        // count: 12345 in ##0.0E+0 has leading 4 and 3 holders, so the power is 3 and the result
        // is 12.3E+3. Otherwise the mantissa gets exactly `holders` integer digits: 0.00123 in
        // 0.00E+00 gives power -3 and 1.23E-03.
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
        // A mantissa that rounds to zero is shown with exponent 0.
        if (d.digits.empty()) power = 0;
      }
      integerDigits = IntegerDigits(d);
      fractionDigits = FractionDigits(d, fractionCount);
      const std::string& sign = tokens[*exponent].text;
      int zeros = 0;
      for (const std::size_t k : exponentDigits)
        if (tokens[k].text == "0") ++zeros;
      // A negative power always shows its minus, and a positive one shows a plus only when the
      // code has E+; the exponent's 0 holders set its least number of digits, so 0.00E+00 writes
      // E+05.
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
    // Fraction holders past the last non-zero digit work like trailing holders: 1.5 in "0.0#"
    // shows 1.5, and in "0.00" it shows 1.50.
    const std::size_t lastNonZero = fractionDigits.find_last_not_of('0');
    for (std::size_t i = 0; i < fraction.size(); ++i) {
      const char holder = tokens[fraction[i]].text[0];
      if (lastNonZero != std::string::npos && i <= lastNonZero)
        placed[fraction[i]] = fractionDigits.substr(i, 1);
      else
        placed[fraction[i]] = holder == '0' ? "0" : holder == '?' ? " " : "";
    }
  }

  // Format clears minus when it chooses a negative section, since that section writes its own
  // sign.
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
        // Any other token kind in a number section makes the whole result nullopt.
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// An id with no case, such as 23 to 26, gives nullopt.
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
  // An empty code parses to no sections, which Format treats as General.
  auto parsed = std::make_shared<Sections>();
  if (!code.empty()) {
    const std::vector<std::string_view> codes = SplitFormatSections(code);
    // More than four sections is refused.
    if (codes.size() > 4) return std::nullopt;
    for (const std::string_view part : codes) {
      std::optional<Section> section = ReadFormatSection(part);
      if (!section) return std::nullopt;
      parsed->sections.push_back(std::move(*section));
    }
  }
  NumberFormat format;
  // The parsed sections are shared, so copies of a NumberFormat read the same code.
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
  // With two number sections a negative uses the second, without a minus. Zero uses the third only
  // when there is one; otherwise a negative with one section, or a zero, uses the first.
  if (value < 0 && numeric.size() >= 2) {
    chosen = numeric[1];
    minus = false;
  } else if (value == 0 && numeric.size() >= 3) {
    chosen = numeric[2];
  }
  if (chosen->longDate) {
    // The long-date and long-time flags stand for fixed codes, which are read once and kept in
    // statics.
    static const Section kLongDate = *ReadFormatSection("yyyy\"年\"m\"月\"d\"日\"");
    return FormatDateSection(value, kLongDate, system);
  }
  if (chosen->longTime) {
    static const Section kLongTime = *ReadFormatSection("h:mm:ss");
    return FormatDateSection(value, kLongTime, system);
  }
  if (chosen->date) return FormatDateSection(value, *chosen, system);
  // A section with no tokens shows the value as an empty string.
  if (chosen->tokens.empty()) return std::string();
  return FormatNumberSection(std::fabs(value), minus, *chosen);
}

std::optional<std::string> FormatNumber(double value, std::string_view formatCode, DateSystem system) {
  const std::optional<NumberFormat> format = NumberFormat::Parse(formatCode);
  if (!format) return std::nullopt;
  return format->Format(value, system);
}

}  // namespace tplpush::account
