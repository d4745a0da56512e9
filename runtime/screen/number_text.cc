// Numbers as text.
#include "runtime/screen/number_text.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// Numbers with more integer digits than the 15-digit form carries take the
// exponent form; small ones keep the plain form, zeros after the point and all.
constexpr int kPlainDigitLimit = kSignificantDigits;
constexpr int kDisplayIntegerWidth = 10;
constexpr int kMaxStrLength = 19;
constexpr int kMaxStrDecimals = 15;

void AppendRightAligned(NumberText& out, std::string_view left, std::size_t width) {
  if (left.size() < width) out.AppendRepeated(' ', width - left.size());
  out.Append(left);
}

// The decimals of the 15-digit form after the point, trailing zeros dropped.
int SignificantDecimals(const DecimalForm& f) {
  int last = kSignificantDigits - 1;
  while (last >= 0 && f.digits[last] == '0') --last;
  int decimals = last + 1 - f.point;
  return decimals > 0 ? decimals : 0;
}

bool UsesExponentForm(const DecimalForm& f) { return f.point > kPlainDigitLimit; }

int PaddedDecimals(const DecimalForm& f, const NumberSettings& s) {
  int decimals = SignificantDecimals(f);
  // SET DECIMALS checks its operand; a setting out of range still cannot
  // make a text longer than the buffers.
  const int wanted = std::clamp(s.decimals, 0, kMaxSetDecimals);
  if (s.fixed && decimals < wanted) {
    bool whole = decimals == 0;
    if (!(whole && s.rules == DisplayRules::kStd2)) decimals = wanted;
  }
  return decimals;
}

// "-12.5" style text of a FixedDigits.
void AppendFixed(NumberText& out, const FixedDigits& d) {
  if (d.negative) out.Append('-');
  out.Append(d.integer.view());
  if (!d.fraction.empty()) {
    out.Append('.');
    out.Append(d.fraction.view());
  }
}

}  // namespace

bool FixedDigits::is_zero() const {
  for (char c : integer.view()) {
    if (c != '0') return false;
  }
  for (char c : fraction.view()) {
    if (c != '0') return false;
  }
  return true;
}

DecimalForm ToDecimal(double value) {
  DecimalForm f;
  if (!std::isfinite(value)) {
    f.finite = false;
    f.negative = std::signbit(value) && !std::isnan(value);
    for (char& c : f.digits) c = '0';
    return f;
  }
  // A whole number of at most 15 digits is its own 15-digit form: its
  // digits, then zeros. (The common case: counters, record numbers, keys.)
  const double magnitude = std::fabs(value);
  if (magnitude < 1e15 && magnitude == std::trunc(magnitude)) {
    auto n = static_cast<std::uint64_t>(magnitude);
    for (char& c : f.digits) c = '0';
    if (n == 0) return f;  // point 1, no sign
    char rev[kSignificantDigits];
    int count = 0;
    while (n != 0) {
      rev[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    for (int i = 0; i < count; ++i) f.digits[i] = rev[count - 1 - i];
    f.point = count;
    f.negative = value < 0;
    return f;
  }
  // "%.14e" rounds the binary value correctly to 15 significant digits:
  // d.dddddddddddddde[+-]xx.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  int n = 0;
  for (const char* p = buf; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && n < kSignificantDigits) f.digits[n++] = *p;
  }
  const char* e = buf;
  while (*e && *e != 'e') ++e;
  int exponent = *e ? std::atoi(e + 1) : 0;
  if (f.digits[0] == '0') {
    f.point = 1;
    f.negative = false;
  } else {
    f.point = exponent + 1;
    f.negative = value < 0;
  }
  return f;
}

bool ToFixed(double value, int decimals, FixedDigits& out) {
  assert(decimals >= 0 && decimals <= kMaxDecimals);
  out.integer.clear();
  out.fraction.clear();
  out.negative = false;
  DecimalForm f = ToDecimal(value);
  if (!f.finite) return false;
  // Digit i of the form has weight 10^(point - 1 - i); the integer part is
  // digits 0 .. point-1 and fraction digit j is digit point + j.
  auto digit_at = [&f](int i) { return i >= 0 && i < kSignificantDigits ? f.digits[i] : '0'; };
  for (int i = 0; i < f.point; ++i) out.integer.Append(digit_at(i));
  for (int j = 0; j < decimals; ++j) out.fraction.Append(digit_at(f.point + j));
  if (out.integer.empty()) out.integer.Append('0');
  // Half up: the first dropped digit decides.
  if (digit_at(f.point + decimals) >= '5') {
    bool carry = true;
    for (std::size_t j = out.fraction.size(); carry && j-- > 0;) {
      if (out.fraction[j] == '9') {
        out.fraction[j] = '0';
      } else {
        ++out.fraction[j];
        carry = false;
      }
    }
    for (std::size_t i = out.integer.size(); carry && i-- > 0;) {
      if (out.integer[i] == '9') {
        out.integer[i] = '0';
      } else {
        ++out.integer[i];
        carry = false;
      }
    }
    if (carry) {
      // 99.9 rounding to 100: one digit more in front.
      FixedText<kMaxIntegerDigits> grown;
      grown.Append('1');
      grown.Append(out.integer.view());
      out.integer = grown;
    }
  }
  out.negative = f.negative && !out.is_zero();
  return true;
}

int DisplayDecimals(double value, const NumberSettings& s) {
  DecimalForm f = ToDecimal(value);
  if (!f.finite || UsesExponentForm(f)) return 0;
  return PaddedDecimals(f, s);
}

NumberText DisplayNumber(double value, const NumberSettings& s) {
  NumberText out;
  DecimalForm f = ToDecimal(value);
  if (!f.finite) {
    AppendRightAligned(out, std::isnan(value) ? "NaN" : (f.negative ? "-Inf" : "Inf"),
                       kDisplayIntegerWidth);
    return out;
  }
  if (UsesExponentForm(f)) {
    int last = kSignificantDigits - 1;
    while (last > 0 && f.digits[last] == '0') --last;
    char lead[3] = {'-', f.digits[0], 0};
    AppendRightAligned(out, f.negative ? std::string_view(lead, 2) : std::string_view(lead + 1, 1),
                       kDisplayIntegerWidth);
    if (last > 0) {
      out.Append('.');
      out.Append(std::string_view(f.digits + 1, static_cast<std::size_t>(last)));
    }
    int exponent = f.point - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out.Append(buf);
    return out;
  }
  FixedDigits d;
  ToFixed(value, PaddedDecimals(f, s), d);
  NumberText left;
  if (d.negative) left.Append('-');
  left.Append(d.integer.view());
  AppendRightAligned(out, left.view(), kDisplayIntegerWidth);
  if (!d.fraction.empty()) {
    out.Append('.');
    out.Append(d.fraction.view());
  }
  return out;
}

namespace {

// STR's form of a whole number of at most 15 digits (counters, record
// numbers, keys), `len` and `dec` checked: its digits straight, and as many
// of the `dec` zero decimals as fit, which is what the rounding of the
// long way gives it; written into `out` (len bytes at least). False, with
// nothing written, for any other number.
bool WholeStr(double value, int len, int dec, std::span<char> out, std::size_t& size) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e15) || magnitude != std::trunc(magnitude)) return false;
  char rev[kSignificantDigits];
  int count = 0;
  auto n = static_cast<std::uint64_t>(magnitude);
  do {
    rev[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const bool negative = value < 0;  // -0 is not below 0
  const int whole = count + (negative ? 1 : 0);
  std::size_t k = 0;
  if (whole > len) {
    while (k < static_cast<std::size_t>(len)) out[k++] = '*';
    size = k;
    return true;
  }
  int places = dec;
  while (places > 0 && whole + 1 + places > len) --places;
  const int used = whole + (places > 0 ? places + 1 : 0);
  for (int i = 0; i < len - used; ++i) out[k++] = ' ';
  if (negative) out[k++] = '-';
  while (count > 0) out[k++] = rev[--count];
  if (places > 0) {
    out[k++] = '.';
    for (int i = 0; i < places; ++i) out[k++] = '0';
  }
  size = k;
  return true;
}

bool StrArgumentsGood(int len, int dec) {
  return len >= 0 && len <= kMaxStrLength && dec >= 0 && dec <= kMaxStrDecimals &&
         (len == 0 || dec < len);
}

}  // namespace

format::Result<NumberText> FormatStr(double value, int len, int dec) {
  if (!StrArgumentsGood(len, dec)) return kBadStrArgument;
  NumberText out;
  if (len == 0) return out;
  char whole[kMaxStrLength];
  std::size_t size = 0;
  if (WholeStr(value, len, dec, whole, size)) {
    out.Append(std::string_view(whole, size));
    return out;
  }
  FixedDigits d;
  for (int places = dec; places >= 0; --places) {
    if (!ToFixed(value, places, d)) break;
    NumberText text;
    AppendFixed(text, d);
    if (text.size() <= static_cast<std::size_t>(len)) {
      AppendRightAligned(out, text.view(), static_cast<std::size_t>(len));
      return out;
    }
  }
  out.AppendRepeated('*', static_cast<std::size_t>(len));
  return out;
}

format::Result<std::size_t> FormatStrInto(double value, int len, int dec, std::span<char> out) {
  if (!StrArgumentsGood(len, dec)) return kBadStrArgument;
  if (len == 0) return std::size_t{0};
  std::size_t size = 0;
  if (out.size() >= static_cast<std::size_t>(kMaxStrLength) && WholeStr(value, len, dec, out, size))
    return size;
  auto t = FormatStr(value, len, dec);
  if (!t.ok()) return t.status();
  const std::string_view v = t->view();
  size = v.size() < out.size() ? v.size() : out.size();
  for (std::size_t i = 0; i < size; ++i) out[i] = v[i];
  return size;
}

format::Result<NumberText> FormatNumericField(double value, int width, int decimals) {
  if (width < 1 || width > kMaxValueText || decimals < 0 || decimals >= width) {
    return kNumberDoesNotFit;
  }
  NumberText out;
  FixedDigits d;
  NumberText text;
  if (ToFixed(value, decimals, d)) AppendFixed(text, d);
  if (!text.empty() && text.size() <= static_cast<std::size_t>(width)) {
    AppendRightAligned(out, text.view(), static_cast<std::size_t>(width));
  } else {
    out.AppendRepeated('*', static_cast<std::size_t>(width));
  }
  return out;
}

}  // namespace runtime::screen
