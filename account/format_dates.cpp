/*
 * Turns a serial day number into calendar and clock fields and then into text, token by token, and
 * turns a calendar date and time back into a serial. DateTimeOf rounds the value once, to a whole
 * count of the smallest unit the section shows, so that the date, clock, sub-second and elapsed
 * fields all come from one rounded count. FormatDateSection first scans the tokens for that
 * precision and for any AM/PM token, because both change how other tokens print. SerialOfDateTime
 * keeps the same day numbering as DateTimeOf, including the 1900 system's extra day.
 */
#include "account/format_dates.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace tplpush::account {
namespace {

using Kind = FormatKind;
using Token = FormatToken;
using Section = FormatSection;

// Month, day, hours, minutes and seconds wrap within their unit; the total* fields count from
// serial 0 and feed the elapsed tokens.
struct DateTime {
  int year = 0;
  unsigned month = 0, day = 0;
  int weekday = 0;                                // 0 Sunday
  long long hours = 0, minutes = 0, seconds = 0;  // within the day
  long long totalHours = 0, totalMinutes = 0, totalSeconds = 0;
  long long subSeconds = 0;  // in units of 10^-precision seconds
};

constexpr long long kMaxSerial1900 = 2958465;  // 9999-12-31
// The 1904 system's day 0, 1904-01-01, is day 1462 of the 1900 system, so both limits end on the
// same date.
constexpr long long kMaxSerial1904 = kMaxSerial1900 - 1462;

// Rejects negatives, NaN (which fails value >= 0) and infinities. Rounding comes before the split
// into day and time, so a value just under a whole day rolls into the next day and never shows
// 24:00:00. Example at precision 0: 1.5 gives 129600 units, day 1, 43200 seconds in the day, so
// 12:00:00.
std::optional<DateTime> DateTimeOf(double value, DateSystem system, int precision) {
  if (!(value >= 0) || !std::isfinite(value)) return std::nullopt;
  long long scale = 1;
  for (int i = 0; i < precision; ++i) scale *= 10;
  const long long perDay = 86400 * scale;
  const double units = std::round(value * static_cast<double>(perDay));
  // Stays below 2^53, so the double still holds a whole number exactly when it is cast to long
  // long.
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
      // Below day 60, counting from 1899-12-31 makes day 1 1900-01-01. From day 61, counting from
      // 1899-12-30 absorbs the fictitious day, so day 61 is 1900-03-01.
      const sys_days base = serialDay < 60 ? sys_days(1899y / 12 / 31) : sys_days(1899y / 12 / 30);
      const year_month_day ymd(base + days(serialDay));
      t.year = static_cast<int>(ymd.year()), t.month = static_cast<unsigned>(ymd.month());
      t.day = static_cast<unsigned>(ymd.day());
    }
    // Day 1 gives 0, Sunday. Day 61, 1900-03-01, gives 67 % 7 = 4, Thursday.
    t.weekday = static_cast<int>((serialDay + 6) % 7);
  } else {
    const year_month_day ymd(sys_days(1904y / 1 / 1) + days(serialDay));
    t.year = static_cast<int>(ymd.year()), t.month = static_cast<unsigned>(ymd.month());
    t.day = static_cast<unsigned>(ymd.day());
    // Day 0, 1904-01-01, gives 5, Friday.
    t.weekday = static_cast<int>((serialDay + 5) % 7);
  }
  const long long secondsInDay = inDay / scale;
  t.subSeconds = inDay % scale;
  t.hours = secondsInDay / 3600;
  t.minutes = secondsInDay / 60 % 60;
  t.seconds = secondsInDay % 60;
  // Taken from the whole count rather than the day's remainder, so 1.0625 gives totalHours 25
  // while hours is 1.
  t.totalSeconds = total / scale;
  t.totalMinutes = t.totalSeconds / 60;
  t.totalHours = t.totalSeconds / 3600;
  return t;
}

// Pads with zeros on the left and never cuts, so Padded(7, 2) is "07" while Padded(123, 2) stays
// "123".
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

}  // namespace

// Returns nullopt when the value has no date, or when any token's kind is not handled below.
std::optional<std::string> FormatDateSection(double value, const FormatSection& section, DateSystem system) {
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
        // One or two y's give the last two digits, so 1900 prints "00"; three or more give four
        // digits.
        out += n <= 2 ? Padded(t->year % 100, 2) : Padded(t->year, 4);
        break;
      case Kind::kMonth:
        // m and mm are numeric ("3", "03"). mmm is the three-letter name, mmmm the full name, and
        // five or more the first letter; in a Chinese section mmm is the number followed by 月.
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
          // In a Chinese section ddd gives 周 and dddd or more gives 星期, each followed by the
          // weekday's character.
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
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
        // A single h does not pad, while hh and anything longer pad to two digits.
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
        // Padded to the full precision, then cut to this token's count, which truncates rather
        // than rounds. With .00 and .000 in one section, precision is 3, and 457 thousandths print
        // as ".45" and ".457".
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
        // A three-character form picks its first or third character. The five-character form picks
        // its first or last two characters.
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

// Refuses, through ymd.ok(), dates such as 1900-02-29 or month 13, and refuses years before the
// system's start. Before 1900-03-01 it counts from 1899-12-31, so 1900-02-28 is 59 and 1900-03-01
// is 61, leaving 60 free as DateTimeOf expects. The time is added as a fraction of 86400: 12:00:00
// adds 0.5.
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
