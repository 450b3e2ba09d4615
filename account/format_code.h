#pragma once
// A number format code read into sections of tokens: digit placeholders,
// the point, separators, date and time parts, literals. Shared by the
// number and the date formatting of account/number_format.*.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tplpush::account {

enum class FormatKind {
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

struct FormatToken {
  FormatKind kind;
  std::string text{};
  int count = 0;
};

struct FormatSection {
  std::vector<FormatToken> tokens;
  bool chinese = false;   // [$-804] and the other Chinese locales
  bool longDate = false;  // [$-F800]: the system's long date
  bool longTime = false;  // [$-F400]: the system's time
  bool date = false;
  bool text = false;  // holds @
};

bool IsDateKind(FormatKind kind);

// One section of a code (between semicolons); nullopt when it holds what is
// not understood here (fractions, conditions, [DBNum1], eras, ...).
std::optional<FormatSection> ReadFormatSection(std::string_view code);

// Splits at the semicolons that are not quoted, escaped or bracketed.
std::vector<std::string_view> SplitFormatSections(std::string_view code);

}  // namespace tplpush::account
