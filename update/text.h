// Small text helpers of the utility: trimming, DOS upper case, numbers,
// dates and times as the reports and screens show them.
#ifndef UPDATE_TEXT_H_
#define UPDATE_TEXT_H_

#include <string>
#include <string_view>

namespace update {

// Removes leading and trailing blanks.
std::string Trim(std::string_view s);
// Folds a-z to A-Z only.
std::string Upper(std::string_view s);
// `value` right-aligned in `width` columns (never cut).
std::string RightAlign(std::string_view value, std::size_t width);
// `value` centred in `width` columns; the odd blank goes to the right. A
// longer value is returned as is.
std::string Centre(std::string_view value, std::size_t width);
// Two digits with a leading zero (values 0 to 99).
std::string TwoDigits(int value);
// "DD-Mon-YY" from a day, a month 1-12 and a year (only its last two digits
// are shown).
std::string DateText(int day, int month, int year);
// "HH:MM".
std::string TimeText(int hour, int minute);

}  // namespace update

#endif  // UPDATE_TEXT_H_
