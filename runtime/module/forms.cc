/*
 * Bridges the module's number and date handlers to the screen layer. Each date call makes a fresh
 * DateMark, so no state is carried from one call to the next, and text results are copied into the
 * caller's 64-character buffer with the length as return value. Round does its own arithmetic, on
 * decimal digits instead of the binary value.
 */
#include "runtime/module/forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/screen/date.h"
#include "runtime/screen/number_text.h"

namespace runtime::forms {
namespace {

using namespace ::runtime::screen;

// Text longer than the buffer is cut and no closing zero is added, so callers must use the length
// returned.
std::size_t Copy(std::string_view t, TextOut out) {
  const std::size_t n = t.size() < out.size() ? t.size() : out.size();
  std::memcpy(out.data(), t.data(), n);
  return n;
}

}  // namespace

std::size_t DisplayNumber(double v, const NumberForm& f, TextOut out) {
  NumberSettings s;
  s.decimals = f.decimals;
  s.fixed = f.fixed;
  return Copy(screen::DisplayNumber(v, s).view(), out);
}

format::Result<std::size_t> Str(double v, int len, int dec, TextOut out) {
  auto t = FormatStr(v, len, dec);
  if (!t.ok()) return t.status();
  return Copy(t->view(), out);
}

double Round(double v, int d) {
  const DecimalForm f = ToDecimal(v);
  if (!f.finite) return v;
  // f.point counts the digits before the decimal point, so 2.345 with d = 2 keeps 1 + 2 = 3
  // digits.
  const int keep = f.point + d;  // digits kept
  if (keep >= kSignificantDigits) return v;
  if (keep < 0) return 0.0;
  char buf[64];
  int n = 0;
  if (f.negative) buf[n++] = '-';
  buf[n++] = '0';  // room for a carry
  for (int i = 0; i < keep; ++i) buf[n++] = f.digits[i];
  // Halves up in magnitude.
  if (f.digits[keep] >= '5') {
    // Trailing 9s turn to 0 and the digit before them goes up; the leading 0 stops the loop at the
    // latest. For 9.96 to one place, 099 becomes 100.
    int i = n - 1;
    while (buf[i] == '9') buf[i--] = '0';
    ++buf[i];
  }
  const int digits = n - (f.negative ? 1 : 0);  // the carry digit included
  // The digits are read back as a whole number with an exponent: 0235 with E-2 gives 2.35, and 100
  // with E-1 gives 10.
  std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "E%d", f.point - (digits - 1));
  return std::strtod(buf, nullptr);
}

std::size_t DateText(double d, int format, bool century, TextOut out) {
  DateMark mark{};
  DateSettings s;
  s.format = static_cast<DateFormat>(format);
  s.century = century;
  return Copy(DateToText(d, s, mark).view(), out);
}

double TextDate(std::string_view text, int format, bool century) {
  DateMark mark{};
  DateSettings s;
  s.format = static_cast<DateFormat>(format);
  s.century = century;
  return TextToDate(text, s, mark);
}

std::size_t Dtos(double d, TextOut out) {
  DateMark mark{};
  return Copy(DateToFieldText(d, mark).view(), out);
}

int Day(double d) {
  DateMark m{};
  return DayOf(d, m);
}
int Month(double d) {
  DateMark m{};
  return MonthOf(d, m);
}
int Year(double d) {
  DateMark m{};
  return YearOf(d, m);
}
int Dow(double d) {
  DateMark m{};
  return WeekdayOf(d, m);
}
std::string_view DayName(double d) {
  DateMark m{};
  return screen::DayName(d, m);
}
std::string_view MonthName(double d) {
  DateMark m{};
  return screen::MonthName(d, m);
}
bool IsLeap(double d) {
  DateMark m{};
  return IsLeapDate(d, m);
}
bool IsLastDay(double d) {
  DateMark m{};
  return IsLastDayOfMonth(d, m);
}
double LastDay(double d) {
  DateMark m{};
  return LastDayOfMonth(d, m);
}
double FromCalendar(int year, int month, int day) {
  DateMark m{};
  return DateFromCalendar(year, month, day, m);
}
std::size_t Time(int h, int m, int s, TextOut out) { return Copy(FormatTime(h, m, s).view(), out); }
double Seconds(int h, int m, int s, int hundredths) {
  return SecondsSinceMidnight(h, m, s, hundredths);
}

}  // namespace runtime::forms
