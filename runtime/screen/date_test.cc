/*
 * Checks the date conversions against fixed day numbers, by walking each day from 15 September
 * 1029 to the end of 2999, and through the text forms in both directions. Most tests run a table
 * of cases in a loop, with a trace that names the failing case. Ymd supplies day numbers for dates
 * that must be good, so the text and function tests rest on DateFromCalendar, which the calendar
 * tests check against literal numbers. The mark is tested along with the values, both that it is
 * set and that a good conversion clears it.
 */
#include "runtime/screen/date.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

constexpr DateMark kOk = format::ErrorCode::kOk;

// Day number of a date that must exist. A refused date is reported with its year, month and day,
// and the test goes on with the value returned. The mark is local, so a call leaves the mark of
// the calling test alone.
double Ymd(int y, int m, int d) {
  DateMark mark = kOk;
  double v = DateFromCalendar(y, m, d, mark);
  EXPECT_EQ(mark, kOk) << y << "-" << m << "-" << d;
  return v;
}

TEST(DateTest, EmptyDateBitPatternAndValidity) {
  // Pins the exact bits, not just the value: the empty date is a stored form, and IsValidDate
  // works on bits too.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kEmptyDate), 0x54B249AD2594C37Dull);
  // Both ends of the range are tried from either side. The negative case has the magnitude of a
  // good date and fails on its sign bit alone; the last case is a NaN, whose top bits are 0x7FF8.
  const struct {
    double d;
    bool valid;
  } kCases[] = {
      {kFirstValidDay, true},
      {kFirstValidDay - 1, false},
      {kEndValidDay - 0.5, true},
      {kEndValidDay, false},
      {kEmptyDate, false},
      {0.0, false},
      {-2451545.0, false},
      {2451545.0, true},
      {std::bit_cast<double>(0x7FF8000000000000ull), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(IsValidDate(c.d), c.valid);
  }
}

TEST(DateTest, CalendarToDayNumberAndBack) {
  // The cases cover both century rules: in 1900, 28 February and 1 March have adjacent numbers
  // (2415079 and 2415080), while in 2000 the 29th lies between them.
  const struct {
    int y, m, d;
    double jdn;
    int weekday;
  } kCases[] = {
      {2000, 1, 1, 2451545, 7},  // a Saturday
      {1999, 12, 31, 2451544, 6}, {2000, 2, 29, 2451604, 3}, {2000, 3, 1, 2451605, 4},
      {1900, 1, 1, 2415021, 2},  // a Monday
      {1900, 2, 28, 2415079, 4},  {1900, 3, 1, 2415080, 5},  {1970, 1, 1, 2440588, 5},
      {1582, 10, 15, 2299161, 6}, {1029, 9, 15, 2097152, 3},  // the first valid day
      {2999, 12, 31, 2816787, 3}, {2004, 2, 29, 2453065, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(Ymd(c.y, c.m, c.d), c.jdn);
    // Starts out set, so that kOk after the call proves the conversion cleared it.
    DateMark mark = kImpossibleDate;
    CalendarDate back = CalendarFromDate(c.jdn, mark);
    EXPECT_EQ(mark, kOk);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
    EXPECT_EQ(back.weekday, c.weekday);
  }
}

TEST(DateTest, EveryDayOfTheValidRangeRoundTrips) {
  // Walk the whole range of the year check that has day numbers: each day
  // number follows the previous one, and converts back to itself.
  double prev = Ymd(1029, 9, 15) - 1;
  // One before the weekday of the first date, because the loop steps it before comparing: 2 % 7 +
  // 1 = 3, a Tuesday.
  int weekday = 2;
  for (int y = 1029; y <= kMaxYear; ++y) {
    for (int m = (y == 1029 ? 9 : 1); m <= 12; ++m) {
      for (int d = (y == 1029 && m == 9 ? 15 : 1); d <= DaysInMonth(y, m); ++d) {
        DateMark mark = kOk;
        double v = DateFromCalendar(y, m, d, mark);
        // An assertion that stops the test, since one wrong day would shift the comparison for the
        // days after it and the walk covers 719636 of them.
        ASSERT_EQ(v, prev + 1) << y << "-" << m << "-" << d;
        CalendarDate c = CalendarFromDate(v, mark);
        // Steps 1 to 7 and wraps: 7 % 7 + 1 = 1, so Sunday follows Saturday without using the day
        // number.
        weekday = weekday % 7 + 1;
        ASSERT_TRUE(c.year == y && c.month == m && c.day == d && c.weekday == weekday)
            << y << "-" << m << "-" << d;
        prev = v;
      }
    }
  }
}

TEST(DateTest, ImpossibleDatesGiveTheEmptyDateAndTheMark) {
  // The cases fail in different places: the month or day check, the year check (99 and 3000), or
  // the day number. 14 September 1029 would be 2097151, one below the first valid day.
  const struct {
    int y, m, d;
  } kCases[] = {
      {1900, 2, 29}, {2003, 2, 29}, {2000, 13, 1}, {2000, 0, 1}, {2000, 1, 0},
      {2000, 4, 31}, {99, 1, 1},    {3000, 1, 1},  {100, 1, 1},  // year check passes, no day number
      {1029, 9, 14},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    DateMark mark = kOk;
    EXPECT_EQ(DateFromCalendar(c.y, c.m, c.d, mark), kEmptyDate);
    EXPECT_EQ(mark, kImpossibleDate);
  }
  // The next good conversion clears the mark.
  DateMark mark = kImpossibleDate;
  DateFromCalendar(2000, 1, 1, mark);
  EXPECT_EQ(mark, kOk);
}

TEST(DateTest, FractionCountsAsTheNextDay) {
  DateMark mark = kOk;
  // The ceiling of 2451544.25 is 2451545, so a time early on 31 December already reads as 1
  // January.
  CalendarDate c = CalendarFromDate(2451544.25, mark);
  EXPECT_EQ(c.year, 2000);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 1);
}

TEST(DateTest, DateToTextInEveryFormat) {
  const double jan1 = Ymd(2000, 1, 1);
  const double dec31 = Ymd(1999, 12, 31);
  // 31 December tells day and month apart, which 1 January cannot. The blank cases check that
  // separators stay in place while the digits turn to spaces.
  const struct {
    DateFormat f;
    bool century;
    double d;
    std::string_view want;
  } kCases[] = {
      {DateFormat::kAmerican, false, jan1, "01/01/00"},
      {DateFormat::kAnsi, false, jan1, "00.01.01"},
      {DateFormat::kBritish, false, jan1, "01/01/00"},
      {DateFormat::kItalian, false, jan1, "01-01-00"},
      {DateFormat::kFrench, false, jan1, "01/01/00"},
      {DateFormat::kGerman, false, jan1, "01.01.00"},
      {DateFormat::kAmerican, true, jan1, "01/01/2000"},
      {DateFormat::kAnsi, true, jan1, "2000.01.01"},
      {DateFormat::kAmerican, false, dec31, "12/31/99"},
      {DateFormat::kAnsi, false, dec31, "99.12.31"},
      {DateFormat::kBritish, false, dec31, "31/12/99"},
      {DateFormat::kItalian, true, dec31, "31-12-1999"},
      {DateFormat::kFrench, true, dec31, "31/12/1999"},
      {DateFormat::kGerman, true, dec31, "31.12.1999"},
      {DateFormat::kAmerican, false, kEmptyDate, "  /  /  "},
      {DateFormat::kAnsi, false, kEmptyDate, "  .  .  "},
      {DateFormat::kItalian, true, kEmptyDate, "  -  -    "},
      {DateFormat::kAnsi, true, kEmptyDate, "    .  .  "},
      {DateFormat::kGerman, false, 12.0, "  .  .  "},  // invalid day number
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    DateMark mark = kOk;
    DateSettings s{c.f, c.century};
    EXPECT_EQ(DateToText(c.d, s, mark).view(), c.want);
    // This check and the next tie the three functions together: text, width and template must
    // agree in length, also for an empty date.
    EXPECT_EQ(static_cast<int>(c.want.size()), DateTextWidth(s));
    EXPECT_EQ(DateTemplate(s).size(), c.want.size());
  }
}

TEST(DateTest, TextToDate) {
  const struct {
    DateFormat f;
    std::string_view text;
    int y, m, d;  // 0 for the empty date
    bool marked;
  } kCases[] = {
      {DateFormat::kAmerican, "02/29/1900", 0, 0, 0, true},
      {DateFormat::kAmerican, "02/29/2000", 2000, 2, 29, false},
      {DateFormat::kAmerican, "1/2/3", 1903, 1, 2, false},
      {DateFormat::kBritish, "1/2/3", 1903, 2, 1, false},
      {DateFormat::kAnsi, "1/2/3", 1901, 2, 3, false},
      {DateFormat::kAmerican, "12.31.99", 1999, 12, 31, false},
      {DateFormat::kGerman, "31-12-1999", 1999, 12, 31, false},
      {DateFormat::kItalian, " 5- 6-2020", 2020, 6, 5, false},
      // A blank ends a number without being passed over, so the "-" after
      // it makes a missing (0) month.
      {DateFormat::kItalian, "5 -6-2020", 0, 0, 0, true},
      {DateFormat::kAmerican, "01/01/00", 1900, 1, 1, false},
      {DateFormat::kAmerican, "1/2", 1900, 1, 2, false},  // missing year is 0
      {DateFormat::kAmerican, "12 31 99", 1999, 12, 31, false},
      {DateFormat::kAmerican, "", 0, 0, 0, false},
      {DateFormat::kAmerican, "        ", 0, 0, 0, false},
      {DateFormat::kAmerican, "  /  /  ", 0, 0, 0, true},
      {DateFormat::kAmerican, "13/01/2000", 0, 0, 0, true},
      {DateFormat::kAmerican, "x", 0, 0, 0, true},
      {DateFormat::kAmerican, "99999999999999999999/1/2000", 0, 0, 0, true},
      {DateFormat::kAmerican, "1/1/3000", 0, 0, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    DateMark mark = kOk;
    double got = TextToDate(c.text, {c.f, false}, mark);
    // Year 0 in a case means that the empty date is expected; no good date has that year.
    if (c.y == 0) {
      EXPECT_EQ(got, kEmptyDate);
    } else {
      // A second mark, so that working out the expected value does not overwrite the one checked
      // below.
      DateMark m2 = kOk;
      EXPECT_EQ(got, DateFromCalendar(c.y, c.m, c.d, m2));
    }
    EXPECT_EQ(mark, c.marked ? kImpossibleDate : kOk);
  }
}

TEST(DateTest, CenturyDoesNotChangeHowTwoDigitYearsRead) {
  DateMark mark = kOk;
  // The settings ask for four-digit years, yet "00" still reads as 1900: the century setting
  // shapes output only.
  EXPECT_EQ(TextToDate("01/01/00", {DateFormat::kAmerican, true}, mark), Ymd(1900, 1, 1));
  // DATE() minus CTOD("01/01/00") counts the days since 1 January 1900.
  EXPECT_EQ(Ymd(2000, 1, 1) - TextToDate("01/01/00", {}, mark), 36524.0);
}

TEST(DateTest, FieldText) {
  DateMark mark = kOk;
  EXPECT_EQ(DateToFieldText(Ymd(2004, 2, 9), mark).view(), "20040209");
  EXPECT_EQ(DateToFieldText(kEmptyDate, mark).view(), "        ");
  // A bad character or length gives the empty date unmarked, while digits that form no real date
  // set the mark.
  const struct {
    std::string_view text;
    int y, m, d;
    bool marked;
  } kCases[] = {
      {"20040209", 2004, 2, 9, false}, {"2004 2 9", 2004, 2, 9, false},  // blank is 0
      {"        ", 0, 0, 0, false},    {"2004020x", 0, 0, 0, false},    {"2004021", 0, 0, 0, false},
      {"20040230", 0, 0, 0, true},     {"00000000", 0, 0, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The mark is shared by all cases; this works because the conversion clears it on entry.
    double got = FieldTextToDate(c.text, mark);
    EXPECT_EQ(got, c.y ? Ymd(c.y, c.m, c.d) : kEmptyDate);
    if (!c.y) {
      EXPECT_EQ(mark, c.marked ? kImpossibleDate : kOk);
    }
  }
}

TEST(DateTest, DateFunctions) {
  DateMark mark = kOk;
  const double jan1 = Ymd(2000, 1, 1);
  EXPECT_EQ(WeekdayOf(jan1, mark), 7);
  EXPECT_EQ(DayName(jan1, mark), "Saturday");
  EXPECT_EQ(MonthName(Ymd(1999, 12, 5), mark), "December");
  EXPECT_EQ(DayOf(Ymd(1999, 12, 5), mark), 5);
  EXPECT_EQ(MonthOf(Ymd(1999, 12, 5), mark), 12);
  EXPECT_EQ(YearOf(Ymd(1999, 12, 5), mark), 1999);
  EXPECT_EQ(LastDayOfMonth(Ymd(2004, 2, 10), mark), Ymd(2004, 2, 29));
  EXPECT_EQ(LastDayOfMonth(Ymd(1900, 2, 1), mark), Ymd(1900, 2, 28));
  EXPECT_EQ(LastDayOfMonth(Ymd(2999, 12, 1), mark), Ymd(2999, 12, 31));
  EXPECT_TRUE(IsLastDayOfMonth(Ymd(2003, 2, 28), mark));
  EXPECT_FALSE(IsLastDayOfMonth(Ymd(2004, 2, 28), mark));
  EXPECT_TRUE(IsLastDayOfMonth(Ymd(2004, 12, 31), mark));
  EXPECT_TRUE(IsLeapDate(Ymd(2000, 6, 1), mark));
  EXPECT_FALSE(IsLeapDate(Ymd(1900, 6, 1), mark));
  EXPECT_TRUE(IsLeapDate(Ymd(2004, 6, 1), mark));
  // The mark tells of the latest call only, as each conversion clears it first.
  EXPECT_EQ(mark, kOk);

  // The empty date: neutral results and the mark.
  EXPECT_EQ(DayOf(kEmptyDate, mark), 0);
  EXPECT_EQ(mark, kImpossibleDate);
  EXPECT_EQ(MonthOf(kEmptyDate, mark), 0);
  EXPECT_EQ(YearOf(kEmptyDate, mark), 0);
  EXPECT_EQ(WeekdayOf(kEmptyDate, mark), 0);
  EXPECT_EQ(DayName(kEmptyDate, mark), "Sunday");
  EXPECT_EQ(MonthName(kEmptyDate, mark), "January");
  // Year 0 would pass the leap year rule, so this needs the function's own test for an invalid
  // date.
  EXPECT_FALSE(IsLeapDate(kEmptyDate, mark));
  EXPECT_FALSE(IsLastDayOfMonth(kEmptyDate, mark));
  EXPECT_EQ(LastDayOfMonth(kEmptyDate, mark), kEmptyDate);
}

TEST(DateTest, TimeAndSeconds) {
  EXPECT_EQ(FormatTime(9, 5, 7).view(), "09:05:07");
  EXPECT_EQ(FormatTime(23, 59, 59).view(), "23:59:59");
  EXPECT_EQ(FormatTime(-1, 100, 0).view(), "00:99:00");
  // ((1 * 60 + 2) * 6000 + 300 + 45) is 372345 hundredths. The comparison allows for rounding, as
  // 0.01 has no exact binary form.
  EXPECT_DOUBLE_EQ(SecondsSinceMidnight(1, 2, 3, 45), 3723.45);
  EXPECT_EQ(SecondsSinceMidnight(0, 0, 0, 0), 0.0);
}

}  // namespace
}  // namespace runtime::screen
