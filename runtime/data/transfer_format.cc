#include "runtime/data/transfer_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/data/dbf_table.h"

namespace runtime::data {
namespace {

// Significant digits a double keeps through the decimal form.
constexpr int kSignificantDigits = 15;
// Room for the integer digits of the largest double, a sign, a point and
// the largest decimals of a field.
constexpr std::size_t kNumberRoom = 600;

// The number as text with `decimals` places, rounded half up on its
// 15-digit decimal form (so 2.675 with two places is 2.68, as a user reads
// it, not 2.67 as its binary value would round). Returns the length, or 0
// for a value that is not finite.
std::size_t FixedText(double value, int decimals, std::array<char, kNumberRoom>& out) {
  if (!std::isfinite(value)) return 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  char digits[kSignificantDigits] = {};
  int n = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && n < kSignificantDigits) digits[n++] = *p;
  }
  const int exponent = *p ? std::atoi(p + 1) : 0;
  const bool zero = digits[0] == '0';
  const int point = zero ? 1 : exponent + 1;  // digits before the point
  auto digit_at = [&](int i) { return i >= 0 && i < kSignificantDigits ? digits[i] : '0'; };
  // Integer and fraction digits, one slot in front for a carry.
  char body[kNumberRoom];
  int len = 0;
  body[len++] = '0';
  const int int_digits = point > 0 ? point : 1;
  for (int i = 0; i < int_digits; ++i) body[len++] = point > 0 ? digit_at(i) : '0';
  for (int j = 0; j < decimals; ++j) body[len++] = digit_at(point + j);
  if (digit_at(point + decimals) >= '5') {
    for (int k = len - 1; k >= 0; --k) {
      if (body[k] == '9') {
        body[k] = '0';
      } else {
        ++body[k];
        break;
      }
    }
  }
  bool all_zero = true;
  for (int k = 0; k < len; ++k) all_zero = all_zero && body[k] == '0';
  std::size_t o = 0;
  if (value < 0 && !all_zero) out[o++] = '-';
  int start = body[0] == '0' ? 1 : 0;
  for (int k = start; k < 1 + int_digits; ++k) out[o++] = body[k];
  if (decimals > 0) {
    out[o++] = '.';
    for (int k = 1 + int_digits; k < len; ++k) out[o++] = body[k];
  }
  return o;
}

}  // namespace

void PutNumberField(std::span<std::uint8_t> record, const FieldInfo& f, double value) {
  std::array<char, kNumberRoom> text{};
  const int decimals = f.decimals < f.length ? f.decimals : 0;
  const std::size_t n = FixedText(value, decimals, text);
  if (n == 0) text.fill('*');  // not finite: longer than any field, so asterisks
  PutNumericText(record, f, std::string_view(text.data(), n == 0 ? text.size() : n));
}

FieldMap MapFieldsByName(std::span<const FieldInfo> receiving, std::span<const FieldInfo> giving) {
  FieldMap map;
  map.count =
      static_cast<int>(receiving.size() < map.giving.size() ? receiving.size() : map.giving.size());
  for (int i = 0; i < map.count; ++i) {
    map.giving[static_cast<std::size_t>(i)] = -1;
    const FieldInfo& r = receiving[static_cast<std::size_t>(i)];
    if (r.type == 'U') continue;
    for (std::size_t j = 0; j < giving.size(); ++j) {
      if (giving[j].type != 'U' && giving[j].name == r.name) {
        map.giving[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(j);
        break;
      }
    }
  }
  return map;
}

bool IsDateText(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void MoveFieldValue(std::span<const std::uint8_t> giving_record, const FieldInfo& from,
                    std::span<std::uint8_t> receiving_record, const FieldInfo& to) {
  if (from.type != to.type) return;
  const std::string_view text = FieldBytes(giving_record, from);
  switch (to.type) {
    case 'C':
      PutCharField(receiving_record, to, text);
      break;
    case 'N':
      PutNumberField(receiving_record, to, ReadNumber(text));
      break;
    case 'D':
      PutDateField(receiving_record, to, IsDateText(text) ? text : kEmptyDateText);
      break;
    case 'L':
      PutLogicalField(receiving_record, to, ReadLogical(text));  // blank reads false
      break;
    default:
      break;  // M: the memo copy; U: nothing to move
  }
}

}  // namespace runtime::data
