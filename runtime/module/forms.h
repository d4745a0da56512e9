// The screen layer's number and date forms as the module's functions and
// verbs need them, behind plain types: the core and the screen layer each
// have their own text buffer type, so no file sees both.
#ifndef RUNTIME_MODULE_FORMS_H_
#define RUNTIME_MODULE_FORMS_H_

#include <cstddef>
#include <span>
#include <string_view>

#include "format/status.h"

namespace runtime::forms {

struct NumberForm {
  int decimals = 2;
  bool fixed = false;
};

inline constexpr std::size_t kTextRoom = 64;
using TextOut = std::span<char, kTextRoom>;

// The default display of ? (returns the length written).
std::size_t DisplayNumber(double v, const NumberForm& f, TextOut out);
// STR(n, len, dec): 63 for the lengths it refuses.
format::Result<std::size_t> Str(double v, int len, int dec, TextOut out);
// ROUND(n, d) on the 15-significant-digit form.
double Round(double v, int d);

// Dates. `format` is the SET DATE value.
std::size_t DateText(double d, int format, bool century, TextOut out);
double TextDate(std::string_view text, int format, bool century);
std::size_t Dtos(double d, TextOut out);
int Day(double d);
int Month(double d);
int Year(double d);
int Dow(double d);
std::string_view DayName(double d);
std::string_view MonthName(double d);
bool IsLeap(double d);
bool IsLastDay(double d);
double LastDay(double d);
double FromCalendar(int year, int month, int day);
std::size_t Time(int h, int m, int s, TextOut out);
double Seconds(int h, int m, int s, int hundredths);

}  // namespace runtime::forms

#endif  // RUNTIME_MODULE_FORMS_H_
