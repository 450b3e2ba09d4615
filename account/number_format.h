#pragma once
// A number shown through a spreadsheet's number format, as Excel shows it in
// a Chinese (zh-CN) Windows: General with at most 15 significant digits,
// fixed decimals, thousands separators, percentages, scientific notation,
// dates and times (built-in and custom codes, Chinese literals, [$-804]
// locale prefixes, [h]:mm elapsed times, AM/PM), in the 1900 date system
// (with its 1900-02-29) or the 1904 one.
//
// A pure function: value, format code and date system in, text out. Codes
// it does not understand (fractions, conditions, [DBNum1] numerals, eras)
// give nullopt rather than a guess, and so does a value the format cannot
// show (a negative date, a day after 9999-12-31: Excel shows "#####").
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tplpush::account {

enum class DateSystem { k1900, k1904 };

// The code of built-in number format `id` as a zh-CN Excel shows it
// ("General" for 0, "yyyy/m/d" for 14, ...); nullopt for an id without one.
std::optional<std::string_view> BuiltinNumberFormat(unsigned id);

// A format code read once, for showing many values through it.
class NumberFormat {
 public:
  // nullopt for a code not understood here.
  static std::optional<NumberFormat> Parse(std::string_view code);
  std::optional<std::string> Format(double value, DateSystem system) const;

 private:
  struct Sections;
  std::shared_ptr<const Sections> sections_;
};

// `value` through `formatCode` (UTF-8 both ways).
std::optional<std::string> FormatNumber(double value, std::string_view formatCode, DateSystem system);

// The shortest text General gives `value`: 15 significant digits at most,
// "1.23456789012346E+17" beyond them.
std::string GeneralNumber(double value);

// The serial day number of a date and time, as the cells of `system` hold
// it (1900: 1900-01-01 is 1 and 1900-03-01 is 61); nullopt for a date the
// system cannot hold.
std::optional<double> SerialOfDateTime(int year, unsigned month, unsigned day, int hour, int minute,
                                       double second, DateSystem system);

}  // namespace tplpush::account
