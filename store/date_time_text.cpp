/*
 * Turns set.ini date-time texts into DateTime values and back, and converts wall-clock values to
 * and from a count of seconds since 1970-01-01. Parsing runs the text through Read, which walks a
 * Reader cursor part by part, and then through IsValidDateTime; a failure at either step gives
 * kEarliestDateTime. Serial seconds are built on DaysFromCivil and CivilFromDays, which count days
 * in 400-year eras. SecondsBetween is then just a difference of two serials.
 */
#include "store/date_time_text.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>

#include "text/literal.h"

namespace tplpush::store {

namespace {

// The unit characters, in program text.
struct UnitTexts {
  Text year, month, day, hour, minute, second;
};

// Built once, on the first call, and shared by formatting and parsing, so both use the same byte
// sequences.
const UnitTexts& Units() {
  static const UnitTexts units{text::Literal("年"), text::Literal("月"), text::Literal("日"),
                               text::Literal("时"), text::Literal("分"), text::Literal("秒")};
  return units;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12. IsValidDateTime checks the month range before it calls this, and && stops
  // early on a bad month.
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to y-m-d, negative before it (proleptic Gregorian,
// eras of 400 years counted from 0000-03-01).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March so that Feb 29 falls last in the year. Example: 2000-03-01 gives
  // era 5, yoe 0, doy 0, so 5*146097-719468 = 11017 days.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Maps March to 0; for January (m=1 becomes 10), (1530+2)/5 = 306, the days from Mar 1 to Jan 1.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
  days += 719468;
  // Floor division for days before 0000-03-01, since C++ division truncates toward zero.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the civil year after the March-based one.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// A cursor over the text being read.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool AtEnd() const { return s_.empty(); }

  // 1 to maxDigits ASCII digits, and no further digit after them.
  bool Number(int maxDigits, int& out) {
    int n = 0;
    int value = 0;
    // A digit past maxDigits fails the whole number rather than stopping: "20221" with maxDigits 4
    // is refused. At most four digits are read, so value cannot overflow.
    while (n < static_cast<int>(s_.size()) && s_[n] >= '0' && s_[n] <= '9') {
      if (n == maxDigits) return false;
      value = value * 10 + (s_[n] - '0');
      ++n;
    }
    if (n == 0) return false;
    s_.remove_prefix(n);
    out = value;
    return true;
  }

  // The unit character, or one of the separators that may stand for it.
  bool Unit(std::string_view unit, bool spaceToo) {
    // Any of the separators may stand for any unit, so "15:6" and "15-6" both read. A space is
    // taken only where spaceToo is set, which is the day position.
    if (s_.substr(0, unit.size()) == unit) {
      s_.remove_prefix(unit.size());
      return true;
    }
    if (!s_.empty() &&
        (s_[0] == '-' || s_[0] == '/' || s_[0] == '.' || s_[0] == ':' || (spaceToo && s_[0] == ' '))) {
      s_.remove_prefix(1);
      return true;
    }
    return false;
  }

  bool Exactly(std::string_view unit) {
    if (s_.substr(0, unit.size()) != unit) return false;
    s_.remove_prefix(unit.size());
    return true;
  }

  void SkipSpaces() {
    while (!s_.empty() && s_[0] == ' ') s_.remove_prefix(1);
  }

 private:
  std::string_view s_;
};

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The date part, then as many time parts as the text gives. Each part's
// closing unit may be left off only where the text ends.
bool Read(std::string_view text, DateTime& t) {
  Reader r(TrimSpaces(text));
  if (!r.Number(4, t.year) || !r.Unit(Units().year, false)) return false;
  if (!r.Number(2, t.month) || !r.Unit(Units().month, false)) return false;
  if (!r.Number(2, t.day)) return false;
  // A bare date ends here; the time parts keep the zeros ParseDateTimeText set.
  if (r.AtEnd()) return true;
  if (!r.Unit(Units().day, true)) return false;
  r.SkipSpaces();
  if (r.AtEnd()) return true;
  if (!r.Number(2, t.hour)) return false;
  if (r.AtEnd()) return true;
  if (!r.Unit(Units().hour, false)) return false;
  if (r.AtEnd()) return true;
  if (!r.Number(2, t.minute)) return false;
  if (r.AtEnd()) return true;
  if (!r.Unit(Units().minute, false)) return false;
  if (r.AtEnd()) return true;
  if (!r.Number(2, t.second)) return false;
  // The closing 秒 is optional, but any text left after the seconds fails the read.
  r.Exactly(Units().second);
  return r.AtEnd();
}

}  // namespace

bool IsValidDateTime(const DateTime& t) {
  return t.year >= 100 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

Text FormatDateTimeText(const DateTime& t) {
  Text out = std::to_string(t.year);
  out.append(Units().year).append(std::to_string(t.month)).append(Units().month);
  out.append(std::to_string(t.day)).append(Units().day);
  // Only trailing zero parts are dropped: 15:00:07 gives 15时0分7秒, 00:06:00 gives 0时6分, and
  // midnight gives the date alone.
  if (t.second != 0) {
    out.append(std::to_string(t.hour))
        .append(Units().hour)
        .append(std::to_string(t.minute))
        .append(Units().minute);
    out.append(std::to_string(t.second)).append(Units().second);
  } else if (t.minute != 0) {
    out.append(std::to_string(t.hour))
        .append(Units().hour)
        .append(std::to_string(t.minute))
        .append(Units().minute);
  } else if (t.hour != 0) {
    out.append(std::to_string(t.hour)).append(Units().hour);
  }
  return out;
}

DateTime ParseDateTimeText(const Text& text) {
  DateTime t{0, 0, 0, 0, 0, 0};
  // "2023-2-29" reads, but it fails the check because 2023 is not a leap year.
  if (!Read(text, t) || !IsValidDateTime(t)) return kEarliestDateTime;
  return t;
}

DateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return kEarliestDateTime;
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

std::int64_t SerialSeconds(const DateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime FromSerialSeconds(std::int64_t seconds) {
  // Truncating division leaves a negative remainder before 1970. For -1 it is moved up one day:
  // days -1, rest 86399, so the result is 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  DateTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

std::int64_t SecondsBetween(const DateTime& from, const DateTime& to) {
  return SerialSeconds(to) - SerialSeconds(from);
}

}  // namespace tplpush::store
