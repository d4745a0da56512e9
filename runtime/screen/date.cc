// Dates: day numbers, text forms and the date functions.
#include "runtime/screen/date.h"

#include <bit>
#include <cmath>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// Days before each month's first day in the count of the conversion; January
// and February count from the previous year (hence 365 and 396).
constexpr int kMonthBase[12] = {365, 396, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr std::string_view kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonthNames[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};

// The day count n of the conversion, without the range checks.
// REQUIRES: year >= 1, 1 <= month <= 12.
long DayCount(int year, int month, int day) {
  // January and February count as months 13 and 14 of the year before, so a leap day enters the
  // sum only from March on. For 1 January 2000, y is 1999: 729635 - 19 + 4 + 499 + 365 + 1 =
  // 730485, and adding kJulianOffset gives 2451545.
  long y = month <= 2 ? year - 1 : year;
  return 365 * y - y / 100 + y / 400 + y / 4 + kMonthBase[month - 1] + day;
}

// How a SET DATE form is laid out. DateToText looks at year_first before month_first, so
// month_first has no effect when the year leads.
struct Separators {
  char separator;
  bool year_first;
  bool month_first;
};

Separators ShapeOf(DateFormat f) {
  switch (f) {
    case DateFormat::kAmerican:
      return {'/', false, true};
    case DateFormat::kAnsi:
      return {'.', true, false};
    case DateFormat::kBritish:
    case DateFormat::kFrench:
      return {'/', false, false};
    case DateFormat::kItalian:
      return {'-', false, false};
    case DateFormat::kGerman:
      return {'.', false, false};
  }
  // Reached only for a value outside the six enumerators; it gets the American shape.
  return {'/', false, true};
}

// Writes the low `width` digits with leading zeros, so 5 in width 2 gives "05" and higher digits
// are dropped. `width` must not exceed 4, the size of buf. With `blank` set the same number of
// spaces goes out, which keeps the shape of an empty date.
void AppendDigits(DateText& out, int value, int width, bool blank) {
  char buf[4];
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  for (int i = 0; i < width; ++i) out.Append(blank ? ' ' : buf[i]);
}

}  // namespace

// The mask keeps the sign bit and the 11 exponent bits. 0x414 is 1044, less the bias of 1023 gives
// 21, so one comparison tests for a positive number from 2^21 up to but not including 2^22.
bool IsValidDate(double day_number) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(day_number);
  return ((bits >> 48) & 0xFFF0) == 0x4140;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table unchecked, so callers must check its range first.
int DaysInMonth(int year, int month) {
  constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kLengths[month - 1];
}

double DateFromCalendar(int year, int month, int day, DateMark& mark) {
  mark = format::ErrorCode::kOk;
  // The order matters: the month is tested before DaysInMonth uses it as a table index.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    mark = kImpossibleDate;
    return kEmptyDate;
  }
  double d = static_cast<double>(DayCount(year, month, day) + kJulianOffset);
  // A date can pass the year check and still lie too early: 1 January 100 gives 36525 + 1721060 =
  // 1757585, below 2^21.
  if (!IsValidDate(d)) {
    mark = kImpossibleDate;
    return kEmptyDate;
  }
  return d;
}

CalendarDate CalendarFromDate(double day_number, DateMark& mark) {
  mark = format::ErrorCode::kOk;
  if (!IsValidDate(day_number)) {
    mark = kImpossibleDate;
    return {};
  }
  // A fraction counts as the next day. The ceiling of a valid day number is
  // at most 2^22, which the inverse below still handles.
  long n = static_cast<long>(std::ceil(day_number)) - kJulianOffset;
  // Dividing by the mean year length gives an estimate, which the two loops then correct. For 1
  // January 1904, n is 695421 and the quotient is about 1903.998, so the estimate of 1903 is
  // raised to 1904.
  int year = static_cast<int>(static_cast<double>(n) / 365.2425);
  while (DayCount(year + 1, 1, 1) <= n) ++year;
  while (DayCount(year, 1, 1) > n) --year;
  // Steps back from December to the last month that starts on or before n. It stops at January at
  // the latest, because the year loops made sure that 1 January is not after n.
  int month = 12;
  while (DayCount(year, month, 1) > n) --month;
  CalendarDate c;
  c.year = year;
  c.month = month;
  c.day = static_cast<int>(n - DayCount(year, month, 1)) + 1;
  // Day count 1 falls on a Sunday. For 1 January 2000, 730484 % 7 is 6, and adding 1 gives 7,
  // Saturday.
  c.weekday = static_cast<int>((n - 1) % 7) + 1;
  return c;
}

std::string_view DateTemplate(DateSettings s) {
  switch (s.format) {
    case DateFormat::kAmerican:
    case DateFormat::kBritish:
    case DateFormat::kFrench:
      return s.century ? "99/99/9999" : "99/99/99";
    case DateFormat::kAnsi:
      return s.century ? "9999.99.99" : "99.99.99";
    case DateFormat::kItalian:
      return s.century ? "99-99-9999" : "99-99-99";
    case DateFormat::kGerman:
      return s.century ? "99.99.9999" : "99.99.99";
  }
  return "99/99/99";
}

int DateTextWidth(DateSettings s) { return s.century ? 10 : 8; }

DateText DateToText(double day_number, DateSettings s, DateMark& mark) {
  CalendarDate c = CalendarFromDate(day_number, mark);
  // Year 0 stands for an invalid date here, since a valid day number never converts to it. The
  // mark set by CalendarFromDate stays set for the caller.
  bool blank = c.year == 0;
  Separators shape = ShapeOf(s.format);
  int year_width = s.century ? 4 : 2;
  int year = s.century ? c.year : c.year % 100;
  DateText out;
  if (shape.year_first) {
    AppendDigits(out, year, year_width, blank);
    out.Append(shape.separator);
    AppendDigits(out, c.month, 2, blank);
    out.Append(shape.separator);
    AppendDigits(out, c.day, 2, blank);
    return out;
  }
  AppendDigits(out, shape.month_first ? c.month : c.day, 2, blank);
  out.Append(shape.separator);
  AppendDigits(out, shape.month_first ? c.day : c.month, 2, blank);
  out.Append(shape.separator);
  AppendDigits(out, year, year_width, blank);
  return out;
}

double TextToDate(std::string_view text, DateSettings s, DateMark& mark) {
  mark = format::ErrorCode::kOk;
  if (text.find_first_not_of(' ') == std::string_view::npos) return kEmptyDate;
  // Three numbers, one after the other: blanks are skipped, a run of digits
  // makes the number, and the first other character ends it and is passed
  // over. A missing number is 0; a long run saturates (it is impossible
  // either way).
  constexpr long kSaturate = 1000000;
  long numbers[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (long& number : numbers) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      number = number * 10 + (text[pos] - '0');
      // Clamping after each digit keeps the next multiplication within a long, and the later casts
      // to int in range, however long the run of digits is.
      if (number > kSaturate) number = kSaturate;
      ++pos;
    }
    // Exactly one character is passed over, and a blank is not. "5 -6-2020" thus reads as 5, 0, 6:
    // the second number meets the "-" at once and stays 0.
    if (pos < text.size() && text[pos] != ' ') ++pos;
  }
  long year, month, day;
  switch (s.format) {
    case DateFormat::kAnsi:
      year = numbers[0], month = numbers[1], day = numbers[2];
      break;
    case DateFormat::kAmerican:
      month = numbers[0], day = numbers[1], year = numbers[2];
      break;
    default:
      day = numbers[0], month = numbers[1], year = numbers[2];
      break;
  }
  // Done before the range check, so a missing year reads as 1900. Years from 100 up are taken as
  // written.
  if (year < 100) year += 1900;
  return DateFromCalendar(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                          mark);
}

FieldDateText DateToFieldText(double day_number, DateMark& mark) {
  CalendarDate c = CalendarFromDate(day_number, mark);
  FieldDateText out;
  if (c.year == 0) {
    out.AppendRepeated(' ', 8);
    return out;
  }
  // AppendDigits writes to a DateText, so the eight digits are built in one and then appended to
  // the narrower result.
  DateText digits;
  AppendDigits(digits, c.year, 4, false);
  AppendDigits(digits, c.month, 2, false);
  AppendDigits(digits, c.day, 2, false);
  out.Append(digits.view());
  return out;
}

double FieldTextToDate(std::string_view text, DateMark& mark) {
  mark = format::ErrorCode::kOk;
  if (text.size() != 8 || text == "        ") return kEmptyDate;
  int value[8];
  for (std::size_t i = 0; i < 8; ++i) {
    char ch = text[i];
    if (ch == ' ') {
      value[i] = 0;
    } else if (ch >= '0' && ch <= '9') {
      value[i] = ch - '0';
    } else {
      // A wrong character or length returns with the mark still clear; only the calendar check at
      // the end can set it.
      return kEmptyDate;
    }
  }
  int year = ((value[0] * 10 + value[1]) * 10 + value[2]) * 10 + value[3];
  int month = value[4] * 10 + value[5];
  int day = value[6] * 10 + value[7];
  return DateFromCalendar(year, month, day, mark);
}

int DayOf(double d, DateMark& mark) { return CalendarFromDate(d, mark).day; }
int MonthOf(double d, DateMark& mark) { return CalendarFromDate(d, mark).month; }
int YearOf(double d, DateMark& mark) { return CalendarFromDate(d, mark).year; }
int WeekdayOf(double d, DateMark& mark) { return CalendarFromDate(d, mark).weekday; }

std::string_view DayName(double d, DateMark& mark) {
  CalendarDate c = CalendarFromDate(d, mark);
  // Weekdays count from 1. The 0 of an invalid date is sent to index 0, as index -1 would lie
  // outside the table.
  return kDayNames[c.weekday == 0 ? 0 : c.weekday - 1];
}

std::string_view MonthName(double d, DateMark& mark) {
  CalendarDate c = CalendarFromDate(d, mark);
  return kMonthNames[c.month == 0 ? 0 : c.month - 1];
}

bool IsLeapDate(double d, DateMark& mark) {
  CalendarDate c = CalendarFromDate(d, mark);
  // The year test is needed: IsLeapYear(0) is true, because 0 divides by 400.
  return c.year != 0 && IsLeapYear(c.year);
}

bool IsLastDayOfMonth(double d, DateMark& mark) {
  CalendarDate c = CalendarFromDate(d, mark);
  // The year test also keeps month 0 of an invalid date away from the table in DaysInMonth.
  return c.year != 0 && c.day == DaysInMonth(c.year, c.month);
}

double LastDayOfMonth(double d, DateMark& mark) {
  CalendarDate c = CalendarFromDate(d, mark);
  if (c.year == 0) return kEmptyDate;
  // The last day's number, from the first day's: a month that lies past the
  // year check (after 2999) still has a day number in the valid range.
  double first = static_cast<double>(DayCount(c.year, c.month, 1) + kJulianOffset);
  // For a date in February 2004 this is 2453037 + 29 - 1 = 2453065, the 29th.
  double last = first + DaysInMonth(c.year, c.month) - 1;
  // A month whose last day falls at or past 2^22 gives the empty date with the mark clear, since
  // the date passed in was valid.
  return IsValidDate(last) ? last : kEmptyDate;
}

TimeText FormatTime(int hours, int minutes, int seconds) {
  auto two = [](TimeText& out, int v) {
    if (v < 0) v = 0;
    if (v > 99) v = 99;
    out.Append(static_cast<char>('0' + v / 10));
    out.Append(static_cast<char>('0' + v % 10));
  };
  TimeText out;
  two(out, hours);
  out.Append(':');
  two(out, minutes);
  out.Append(':');
  two(out, seconds);
  return out;
}

double SecondsSinceMidnight(int hours, int minutes, int seconds, int hundredths) {
  // The sum is made in whole hundredths, so only the last multiplication rounds. One hundredth
  // before midnight is 8639999, which fits an int, and gives 86399.99.
  return ((hours * 60 + minutes) * 6000 + seconds * 100 + hundredths) * 0.01;
}

}  // namespace runtime::screen
