// Text helpers.
#include "update/text.h"

#include <array>

namespace update {

// Builds each result as a new string, with plain ASCII rules that do not depend on the locale.
// DateText and TimeText put their numbers together from TwoDigits.
std::string Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string RightAlign(std::string_view value, std::size_t width) {
  std::string out;
  if (value.size() < width) out.assign(width - value.size(), ' ');
  out += value;
  return out;
}

std::string Centre(std::string_view value, std::size_t width) {
  if (value.size() >= width) return std::string(value);
  // Integer division rounds the left share down: 3 characters in 8 columns leave 5 blanks, 2 on
  // the left and 3 on the right.
  std::size_t left = (width - value.size()) / 2;
  std::string out(left, ' ');
  out += value;
  out.append(width - value.size() - left, ' ');
  return out;
}

std::string TwoDigits(int value) {
  // Keeps both characters digits for every int: 1994 gives "94", and -1 becomes 99.
  value %= 100;
  if (value < 0) value += 100;
  std::string out;
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
  return out;
}

std::string DateText(int day, int month, int year) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string out = TwoDigits(day);
  out += '-';
  out += (month >= 1 && month <= 12) ? kMonths[static_cast<std::size_t>(month - 1)] : "???";
  out += '-';
  out += TwoDigits(year);
  return out;
}

std::string TimeText(int hour, int minute) { return TwoDigits(hour) + ":" + TwoDigits(minute); }

}  // namespace update
