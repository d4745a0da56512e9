// Dates: the day-number form of date values, the empty date, the date error
// mark, the six national text forms (SET DATE, SET CENTURY), the table field
// form and the computations behind the date functions.
//
// A date value is a double holding the Julian Day Number (1 January 2000 is
// 2451545). Only day numbers in [2^21, 2^22) are valid dates; the empty date
// is the double 1.0E+100. Conversions never fail: an impossible date gives
// the empty date and sets the error mark to 1094, which the date GET reads;
// every conversion that takes the mark clears it first.
//
// Pure functions over doubles and text: no interpreter state, no clock (the
// caller reads the DOS date and time and passes them in).
#ifndef RUNTIME_SCREEN_DATE_H_
#define RUNTIME_SCREEN_DATE_H_

#include <cstdint>
#include <string_view>

#include "format/error_codes.h"
#include "runtime/screen/fixed_text.h"

namespace runtime::screen {

// SET DATE, in the numbering the runtime keeps (0 is the start value). The
// order is that of the command's keyword list "AMERICAN ANSI BRITISH ITALIAN
// FRENCH GERMAN", so a matched keyword's 1-based index minus 1 is the value.
enum class DateFormat : std::uint8_t {
  kAmerican = 0,  // mm/dd/yy
  kAnsi = 1,      // yy.mm.dd
  kBritish = 2,   // dd/mm/yy
  kItalian = 3,   // dd-mm-yy
  kFrench = 4,    // dd/mm/yy
  kGerman = 5,    // dd.mm.yy
};
inline constexpr int kDateFormatCount = 6;

struct DateSettings {
  DateFormat format = DateFormat::kAmerican;
  bool century = false;  // SET CENTURY: four-digit years in the text forms
};

// 1.0E+100: bytes 7D C3 94 25 AD 49 B2 54, least significant first.
inline constexpr double kEmptyDate = 1.0E+100;
inline constexpr double kFirstValidDay = 2097152.0;  // 15 September 1029
inline constexpr double kEndValidDay = 4194304.0;    // first day number past the range
// Day number = n + kJulianOffset, with n the day count of the conversion.
inline constexpr int kJulianOffset = 1721060;
// Years that the year, month, day check accepts.
inline constexpr int kMinYear = 100;
inline constexpr int kMaxYear = 2999;

// The error mark that conversions set: kOk or 1094.
using DateMark = format::ErrorCode;

// True when the double's top 16 bits masked with 0xFFF0 are 0x4140, i.e. a
// non-negative value in [2^21, 2^22). The empty date and NaN are not valid.
bool IsValidDate(double day_number);

bool IsLeapYear(int year);
// REQUIRES: 1 <= month <= 12.
int DaysInMonth(int year, int month);

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int weekday = 0;  // 1 Sunday .. 7 Saturday
};

// Year, month, day to a day number. Year 100..2999 with a real month and
// day, else the empty date and mark 1094. Dates before 15 September 1029
// pass that check but have no valid day number: they also give the empty
// date and 1094, so no value exists that displays as blanks but is not the
// empty date.
double DateFromCalendar(int year, int month, int day, DateMark& mark);

// The exact inverse; a fractional part counts as the next day. An invalid
// date gives all zeros and mark 1094.
CalendarDate CalendarFromDate(double day_number, DateMark& mark);

// The picture template that stands for a date in @ SAY and GET, and the
// width of the text forms (8, or 10 with SET CENTURY).
std::string_view DateTemplate(DateSettings s);
int DateTextWidth(DateSettings s);

// DTOC and the default display: the SET DATE form; an empty or invalid date
// gives the same shape with blanks for the digits.
using DateText = FixedText<10>;
DateText DateToText(double day_number, DateSettings s, DateMark& mark);

// CTOD and date input: three numbers in the SET DATE order, any separator;
// a year below 100 gets 1900 added. Blank text is the empty date without a
// mark; other impossible text the empty date with mark 1094.
double TextToDate(std::string_view text, DateSettings s, DateMark& mark);

// DTOS and the table field form YYYYMMDD; eight blanks for an empty or
// invalid date.
using FieldDateText = FixedText<8>;
FieldDateText DateToFieldText(double day_number, DateMark& mark);
// A table field's 8 characters: 4, 2 and 2 give year, month and day, a
// blank counting as the digit 0; any other character, or a text that is not
// 8 long, gives the empty date. Eight blanks are the empty date, no mark.
double FieldTextToDate(std::string_view text, DateMark& mark);

// The date functions. Each takes a date value; an empty or invalid date
// gives the documented neutral result and mark 1094.
int DayOf(double d, DateMark& mark);                   // DAY(): 0 for an empty date
int MonthOf(double d, DateMark& mark);                 // MONTH()
int YearOf(double d, DateMark& mark);                  // YEAR()
int WeekdayOf(double d, DateMark& mark);               // DOW(): 1 Sunday .. 7; 0 for an empty date
std::string_view DayName(double d, DateMark& mark);    // CDOW(): "Sunday" for an empty date
std::string_view MonthName(double d, DateMark& mark);  // CMONTH(): "January" for an empty date
bool IsLeapDate(double d, DateMark& mark);             // ISLEAP(): false for an empty date
bool IsLastDayOfMonth(double d, DateMark& mark);       // ISLASTDAY(): false for an empty date
double LastDayOfMonth(double d, DateMark& mark);       // LASTDAY(): empty for an empty date

// TIME(): "hh:mm:ss" from the DOS time. Fields out of 0..99 are clamped so
// the text keeps its 8 characters.
using TimeText = FixedText<8>;
TimeText FormatTime(int hours, int minutes, int seconds);
// SECONDS(): ((h * 60 + m) * 6000 + s * 100 + hundredths) * 0.01.
double SecondsSinceMidnight(int hours, int minutes, int seconds, int hundredths);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_DATE_H_
