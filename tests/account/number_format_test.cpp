// Numbers through spreadsheet number formats, against the texts a zh-CN
// Excel shows for them (LibreOffice shows the same for these codes).
#include "account/number_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tplpush::account {
namespace {

// One formatting case: a value, a format code and the text expected for it; the date system
// defaults to 1900 because most cases use it.
struct Case {
  double value;
  std::string_view code;
  std::optional<std::string> shown;  // nullopt: not understood, never guessed
  DateSystem system = DateSystem::k1900;
};

// Fifteen significant digits, worked: 46371.39583333334 has sixteen and is cut to
// 46371.3958333333, and 123456789012345678 has eighteen, so it switches to 1.23456789012346E+17.
// Small values switch to scientific below 0.0001: 0.0001 stays plain, 0.00001 becomes 1E-05. An
// empty code and "@" also show the value as General, and quoted text follows the number.
TEST(NumberFormat, GeneralKeepsFifteenSignificantDigits) {
  const Case cases[] = {
      {0.3, "General", "0.3"},
      {0.1 + 0.2, "General", "0.3"},
      {46371.39583333334, "General", "46371.3958333333"},
      {13812345678, "General", "13812345678"},
      {123456789012345, "General", "123456789012345"},
      {123456789012345678.0, "General", "1.23456789012346E+17"},
      {-2.5, "General", "-2.5"},
      {0, "General", "0"},
      {0.0001, "General", "0.0001"},
      {0.00001, "General", "1E-05"},
      {-1e-7, "General", "-1E-07"},
      {100, "", "100"},
      {46371, "@", "46371"},
      {12.5, "General\"元\"", "12.5元"},
      {12.5, "G/通用格式\"元\"", "12.5元"},
      {-0.25, "G/通用格式;[Red]\\-G/通用格式", "-0.25"},
  };
  // The code and value are streamed into the failure message so that a failing row can be found
  // among the cases.
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.code, c.system), c.shown) << c.code << " " << c.value;
}

// Among these, "0%" multiplies by 100 before rounding, so 0.155 becomes 15.5 and then 16%. Each
// trailing comma divides by 1000, so "0.0,," shows 1234567 as 1.2. In "0;;0", -7 takes the empty
// second section and shows nothing. In "##0.0E+0", the three digit places before the point keep
// the exponent a multiple of 3, so 12345 shows as 12.3E+3.
TEST(NumberFormat, DecimalsSeparatorsPercentagesAndScientific) {
  const Case cases[] = {
      {0.155, "0%", "16%"},
      {0.155, "0.0%", "15.5%"},
      {0.155, "0.00%", "15.50%"},
      {2.675, "0.00", "2.68"},  // the stored 2.67499999999999982 rounds as shown
      {1.005, "0.00", "1.01"},
      {-2.5, "0", "-3"},
      {-0.001, "0.00", "-0.00"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {1234567.891, "#,##0", "1,234,568"},
      {999.5, "#,##0", "1,000"},
      {0, "#,##0", "0"},
      {0, "#,###", ""},
      {0.5, "#.##", ".5"},
      {5, "0.##", "5."},
      {5, "000", "005"},
      {13812345678, "000-0000-0000", "138-1234-5678"},
      {1234567, "#,##0,\"K\"", "1,235K"},
      {1234567, "0.0,,", "1.2"},
      {3, "\"¥\"#,##0.00;\"¥\"\\-#,##0.00", "¥3.00"},
      {-3, "\"¥\"#,##0.00;\"¥\"\\-#,##0.00", "¥-3.00"},
      {-3, "0.00;[Red](0.00)", "(3.00)"},
      {0, "0;-0;\"无\";@", "无"},
      {-7, "0;;0", ""},
      {1234.5, "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ", " 1,234.50 "},
      {1234.5, "[$¥-804]#,##0.00", "¥1,234.50"},
      {12345, "0.00E+00", "1.23E+04"},
      {0.000123, "0.00E+00", "1.23E-04"},
      {99999.99, "0.0E+00", "1.0E+05"},
      {12345, "##0.0E+0", "12.3E+3"},
      {0.5, "0E-0", "5E-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.code, c.system), c.shown) << c.code << " " << c.value;
}

TEST(NumberFormat, DatesAndTimes) {
  const double kDecember15At930 = 46371.39583333334;  // 2026-12-15 9:30, as written by a spreadsheet
  // Adding 0.25 to a serial adds six hours, which turns 9:30 into 3:30 pm. Bracketed units count
  // elapsed time, so 1.5 days shows as 36 hours, and 1.5 + 1/1440 shows as 2161 minutes. The three
  // h:mm cases show that leftover seconds round and can carry into the next minute (29:59.6 gives
  // 0:30), while minutes are not rounded up on their own (29:40 gives 0:29).
  const Case cases[] = {
      {kDecember15At930, "yyyy/m/d h:mm", "2026/12/15 9:30"},
      {kDecember15At930, "yyyy-mm-dd hh:mm:ss", "2026-12-15 09:30:00"},
      {kDecember15At930, "YYYY/MM/DD\\ HH:MM", "2026/12/15 09:30"},
      {kDecember15At930, "yyyy/m/d h:mm;@", "2026/12/15 9:30"},
      {kDecember15At930, "yyyy\"年\"m\"月\"d\"日\"", "2026年12月15日"},
      {kDecember15At930, "[$-804]yyyy\"年\"m\"月\"d\"日\" dddd", "2026年12月15日 星期二"},
      {kDecember15At930, "[$-x-sysdate]dddd", std::nullopt},
      {kDecember15At930, "[$-F800]dddd, mmmm dd, yyyy", "2026年12月15日"},
      {kDecember15At930, "m\"月\"d\"日\" aaaa", "12月15日 星期二"},
      {kDecember15At930, "d-mmm-yy ddd", "15-Dec-26 Tue"},
      {kDecember15At930, "mmmm mmmmm", "December D"},
      {kDecember15At930, "[$-804]mmm mmmm ddd", "12月 十二月 周二"},
      {kDecember15At930, "h:mm AM/PM", "9:30 AM"},
      {kDecember15At930 + 0.25, "h:mm:ss am/pm", "3:30:00 pm"},
      {kDecember15At930 + 0.25, "hh:mm A/P", "03:30 P"},
      {kDecember15At930 + 0.25, "上午/下午h\"时\"mm\"分\"", "下午3时30分"},
      {0.5, "h:mm AM/PM", "12:00 PM"},
      {0, "h:mm AM/PM", "12:00 AM"},
      {1.5, "[h]:mm", "36:00"},
      {1.5 + 1.0 / 1440, "[mm]:ss", "2161:00"},
      {0.0123456, "mm:ss.0", "17:46.7"},
      {0.0123456, "[ss].000", "1066.660"},
      {29.7 / 86400, "h:mm:ss", "0:00:30"},  // seconds round
      {(29 * 60 + 59.6) / 86400, "h:mm", "0:30"},
      {(29 * 60 + 40.0) / 86400, "h:mm", "0:29"},  // minutes do not
      {46371.99999999, "yyyy/m/d h:mm:ss", "2026/12/16 0:00:00"},
      // The 1900 system's day 60 is 1900-02-29; day 0 is 1900-01-00.
      {59, "yyyy-mm-dd", "1900-02-28"},
      {60, "yyyy-mm-dd", "1900-02-29"},
      {61, "yyyy-mm-dd", "1900-03-01"},
      {1, "yyyy-mm-dd dddd", "1900-01-01 Sunday"},
      {0, "yyyy-mm-dd", "1900-01-00"},
      {2958465, "yyyy-mm-dd", "9999-12-31"},
      {2958466, "yyyy-mm-dd", std::nullopt},
      {-1, "yyyy-mm-dd", std::nullopt},
      // The 1904 system counts from 1904-01-01.
      {0, "yyyy-mm-dd", "1904-01-01", DateSystem::k1904},
      {44909.39583333334, "yyyy/m/d h:mm dddd", "2026/12/15 9:30 Tuesday", DateSystem::k1904},
  };
  // Each date case runs through FormatNumber with its own date system, so the 1904 cases are
  // checked against the 1904 start.
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumber(c.value, c.code, c.system), c.shown) << c.code << " " << c.value;
}

// Each of these codes must give nullopt rather than a best guess. They include fractions,
// conditions, [DBNum1], unknown letters, an unclosed quote or bracket, five sections, and a
// decimal placed after a year.
TEST(NumberFormat, CodesNotUnderstoodAreNeverGuessed) {
  for (const std::string_view code :
       {"# ?/?", "# ?\?/?\?", "[>=100]0;0", "[DBNum1]0", "[DBNum1][$-804]yyyy\"年\"", "ge", "bbbb", "0.0q",
        "\"open", "[Red", "0;0;0;@;0", "yyyy.0"})
    EXPECT_EQ(FormatNumber(12.5, code, DateSystem::k1900), std::nullopt) << code;
}

// BuiltinNumberFormat maps a built-in format ID to its code text, and each code is checked by
// formatting a value with it. IDs 23 and 164 have no code and must return nothing.
TEST(NumberFormat, BuiltinFormatsAsZhCnExcelShowsThem) {
  const double kValue = 46371.39583333334;
  const struct {
    unsigned id;
    double value;
    std::string shown;
  } cases[] = {
      {0, 0.3, "0.3"},
      {1, 2.5, "3"},
      {2, 2.5, "2.50"},
      {3, 12345.6, "12,346"},
      {4, 12345.6, "12,345.60"},
      {7, -3, "¥-3.00"},
      {9, 0.155, "16%"},
      {10, 0.155, "15.50%"},
      {11, 12345, "1.23E+04"},
      {14, kValue, "2026/12/15"},
      {20, kValue, "9:30"},
      {21, kValue, "9:30:00"},
      {22, kValue, "2026/12/15 9:30"},
      {31, kValue, "2026年12月15日"},
      {32, kValue, "9时30分"},
      {35, kValue, "上午9时30分00秒"},
      {45, kValue, "30:00"},
      {46, 1.25, "30:00:00"},
      {49, 17, "17"},
      {58, kValue, "12月15日"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> code = BuiltinNumberFormat(c.id);
    // ASSERT stops the test at the first ID without a code, so *code on the next line is never
    // read from an empty optional.
    ASSERT_TRUE(code) << c.id;
    EXPECT_EQ(FormatNumber(c.value, *code, DateSystem::k1900), c.shown) << c.id;
  }
  EXPECT_FALSE(BuiltinNumberFormat(23));
  EXPECT_FALSE(BuiltinNumberFormat(164));
}

// SerialOfDateTime is the reverse of date formatting. 1900-03-01 is serial 61, not 60, because
// serial 60 is 1900-02-29. In the 1904 system, 2026-12-15 is 44909, which is 1462 lower than its
// 1900 serial of 46371. A date before 1900, 30 February and hour 24 must all give nullopt.
TEST(NumberFormat, SerialsOfDatesMatchTheirShownDates) {
  const struct {
    int year;
    unsigned month, day;
    int hour, minute;
    double second;
    DateSystem system;
    std::optional<double> serial;
  } cases[] = {
      {1900, 1, 1, 0, 0, 0, DateSystem::k1900, 1},
      {1900, 2, 28, 0, 0, 0, DateSystem::k1900, 59},
      {1900, 3, 1, 0, 0, 0, DateSystem::k1900, 61},
      {2026, 12, 15, 9, 30, 0, DateSystem::k1900, 46371.395833333336},
      {2026, 12, 15, 0, 0, 0, DateSystem::k1904, 44909},
      {1899, 12, 31, 0, 0, 0, DateSystem::k1900, std::nullopt},
      {2026, 2, 30, 0, 0, 0, DateSystem::k1900, std::nullopt},
      {2026, 1, 1, 24, 0, 0, DateSystem::k1900, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> serial =
        SerialOfDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.system);
    // Presence is compared first so that *c.serial is only read when both sides hold a value.
    ASSERT_EQ(serial.has_value(), c.serial.has_value()) << c.year << "-" << c.month << "-" << c.day;
    if (serial) {
      // EXPECT_DOUBLE_EQ allows a few units of rounding error, which the 9:30 fraction of a day
      // needs because it has no exact binary value.
      EXPECT_DOUBLE_EQ(*serial, *c.serial);
    }
  }
}

}  // namespace
}  // namespace tplpush::account
