/*
 * Checks how date-times are written as text, read back from text, and converted to and from
 * seconds. When written, trailing zero parts are left out. When read, the written form and several
 * separator variants are accepted, and anything else becomes kEarliestDateTime. Seconds are
 * counted as plain calendar arithmetic from 1970-01-01 00:00:00, with no time zone. Each written
 * case is also parsed back, and sample times are round-tripped through SerialSeconds and
 * FromSerialSeconds.
 */
#include "store/date_time_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tplpush::store {
namespace {

// Turns a UTF-8 literal of this source into Text with text::Utf8ToGbk, the form the parser and
// formatter are compared in.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// One time and the exact UTF-8 text it must be written as.
struct WrittenCase {
  DateTime time;
  const char* text;  // UTF-8
};

// Only trailing zero parts are dropped. A zero that comes before a nonzero part stays, so 0:00:09
// is written as 0时0分9秒.
TEST(FormatDateTimeText, LeavesOutTrailingZeroParts) {
  const WrittenCase cases[] = {
      {{2022, 5, 23, 15, 6, 7}, "2022年5月23日15时6分7秒"},
      {{2022, 5, 23, 15, 6, 0}, "2022年5月23日15时6分"},
      {{2022, 5, 23, 15, 0, 0}, "2022年5月23日15时"},
      {{2022, 5, 23, 0, 0, 0}, "2022年5月23日"},
      {{2022, 5, 23, 0, 0, 9}, "2022年5月23日0时0分9秒"},
      {{2022, 5, 23, 0, 7, 0}, "2022年5月23日0时7分"},
      {{2022, 12, 1, 23, 59, 59}, "2022年12月1日23时59分59秒"},
      {{100, 1, 1, 0, 0, 0}, "100年1月1日"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTimeText(c.time), G(c.text)) << c.text;
    // Each written form must parse back to the same time, so formatting and parsing stay inverse.
    EXPECT_EQ(ParseDateTimeText(FormatDateTimeText(c.time)), c.time) << c.text;
  }
}

struct ReadCase {
  const char* text;  // UTF-8
  DateTime expected;
};

// Beyond the written form, the parser accepts: a missing final 秒, leading zeros, the separators -
// / . :, runs of blanks, blanks at both ends, and leap days in leap years.
TEST(ParseDateTimeText, ReadsTheWrittenFormAndItsRelatives) {
  const ReadCase cases[] = {
      {"2022年5月23日15时6分7秒", {2022, 5, 23, 15, 6, 7}},
      {"2022年5月23日15时6分7", {2022, 5, 23, 15, 6, 7}},
      {"2022年5月23日15时6分", {2022, 5, 23, 15, 6, 0}},
      {"2022年5月23日15时", {2022, 5, 23, 15, 0, 0}},
      {"2022年5月23日", {2022, 5, 23, 0, 0, 0}},
      {"2022年05月03日05时06分07秒", {2022, 5, 3, 5, 6, 7}},
      {"2022-05-23 15:06:07", {2022, 5, 23, 15, 6, 7}},
      {"2022/5/23 15:06", {2022, 5, 23, 15, 6, 0}},
      {"2022.5.23", {2022, 5, 23, 0, 0, 0}},
      {"2022-5-23", {2022, 5, 23, 0, 0, 0}},
      {"2022-5-23-15-6-7", {2022, 5, 23, 15, 6, 7}},
      {"2022:5:23:1:2:3", {2022, 5, 23, 1, 2, 3}},
      {"2022年5月23日 15时6分7秒", {2022, 5, 23, 15, 6, 7}},
      {"2022-5-23  15:06:07", {2022, 5, 23, 15, 6, 7}},
      {"  2022年5月23日  ", {2022, 5, 23, 0, 0, 0}},
      {"2024年2月29日", {2024, 2, 29, 0, 0, 0}},
      {"2000-2-29", {2000, 2, 29, 0, 0, 0}},
      {"100年1月1日", {100, 1, 1, 0, 0, 0}},
      {"9999-12-31 23:59:59", {9999, 12, 31, 23, 59, 59}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDateTimeText(G(c.text)), c.expected) << c.text;
}

// Every rejection yields kEarliestDateTime, not an error. Rejected cases include out-of-range
// fields, 29 February in 2023 and 1900, trailing junk, extra digits, years of fewer than three
// digits, full-width digits, '_' separators and a leading '-'.
TEST(ParseDateTimeText, AnythingElseIsTheEarliestDateTime) {
  const char* cases[] = {
      "",
      "   ",
      "abc",
      "2022",
      "2022年5月",
      "2022年13月1日",
      "2022年0月1日",
      "2022年5月0日",
      "2023年2月29日",
      "1900-2-29",
      "2022年4月31日",
      "2022年5月32日",
      "2022年5月23日24时",
      "2022年5月23日15时60分",
      "2022年5月23日15时6分60秒",
      "20222年5月1日",
      "2022年123月1日",
      "2022年5月123日",
      "2022年5月23日15时6分7秒x",
      "2022年5月23日x",
      "99年1月1日",
      "2022_5_23",
      "２０２２年５月２３日",
      "2022年5月23日15时6分7秒8",
      "-2022-5-23",
  };
  for (const char* text : cases) {
    EXPECT_EQ(ParseDateTimeText(G(text)), kEarliestDateTime) << text;
  }
}

TEST(DateTimeArithmetic, CountsWallClockSeconds) {
  EXPECT_EQ(SerialSeconds({1970, 1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(SerialSeconds({1969, 12, 31, 23, 59, 59}), -1);
  // Days from 100-01-01 to 1970-01-01 on the proleptic Gregorian calendar: 719162 from year 1 to
  // 1970, minus 36159 from year 1 to 100, gives 683003.
  EXPECT_EQ(SerialSeconds({100, 1, 1, 0, 0, 0}), -683003LL * 86400);
  EXPECT_EQ(SecondsBetween({2022, 5, 23, 13, 0, 0}, {2022, 5, 23, 15, 0, 0}), 7200);
  // Crosses a year boundary: 23:00 to 01:00:01 the next day is 2 hours plus 1 second, 7201.
  EXPECT_EQ(SecondsBetween({2022, 12, 31, 23, 0, 0}, {2023, 1, 1, 1, 0, 1}), 7201);
  // 2024 is a leap year, so 28 February to 1 March spans 29 February: two days.
  EXPECT_EQ(SecondsBetween({2024, 2, 28, 0, 0, 0}, {2024, 3, 1, 0, 0, 0}), 2 * 86400);
  // The result is negative when the second time is earlier.
  EXPECT_EQ(SecondsBetween({2022, 5, 23, 15, 0, 0}, {2022, 5, 23, 13, 0, 0}), -7200);

  const DateTime samples[] = {{100, 1, 1, 0, 0, 0},  {1969, 12, 31, 23, 59, 59},
                              {1970, 1, 1, 0, 0, 0}, {2000, 2, 29, 12, 30, 45},
                              {2100, 3, 1, 0, 0, 1}, {9999, 12, 31, 23, 59, 59}};
  // The round trip covers negative serials (before 1970), a leap day and the range ends 100 and
  // 9999.
  for (const DateTime& t : samples) {
    EXPECT_EQ(FromSerialSeconds(SerialSeconds(t)), t) << FormatDateTimeText(t);
  }
}

TEST(LocalNow, IsAValidDateTime) { EXPECT_TRUE(IsValidDateTime(LocalNow())); }

}  // namespace
}  // namespace tplpush::store
