#pragma once
// Local date and time as set.ini keeps them, e.g. 2022年5月23日15时6分7秒.
#include <cstdint>

#include "text/types.h"

namespace tplpush::store {

// A wall-clock date and time of the proleptic Gregorian calendar, no time zone.
struct DateTime {
  int year = 100;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const DateTime&) const = default;
};

// What an empty or unreadable date-time text stands for: 100-01-01 00:00:00.
inline constexpr DateTime kEarliestDateTime{100, 1, 1, 0, 0, 0};

// Year, "年", month, "月", day, "日", then hour "时" minute "分" second "秒",
// leaving out the trailing parts that are 0: 2022年5月23日15时6分7秒,
// 2022年5月23日15时6分, 2022年5月23日15时, and 2022年5月23日 at midnight.
Text FormatDateTimeText(const DateTime& t);

// Reads the form above and its relatives: each of 年 月 日 时 分 may instead be
// one of - / . :, a space may stand for 日, the closing 秒 may be missing and
// the parts after the day may be missing (0). The year has up to four digits
// (100 to 9999), the others up to two. Anything that is not a valid calendar
// date and time, and "", gives kEarliestDateTime.
DateTime ParseDateTimeText(const Text& text);

bool IsValidDateTime(const DateTime& t);

// The local clock, to the second.
DateTime LocalNow();

// Seconds from 1970-01-01 00:00:00 of the same wall clock (negative before).
std::int64_t SerialSeconds(const DateTime& t);
DateTime FromSerialSeconds(std::int64_t seconds);

// (to - from) in seconds of wall-clock time.
std::int64_t SecondsBetween(const DateTime& from, const DateTime& to);

}  // namespace tplpush::store
