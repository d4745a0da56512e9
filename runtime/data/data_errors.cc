/*
 * Maps DOS error numbers to the shared codes: the switch picks out the exceptions, two ranges
 * shift the rest by a fixed amount, and other numbers fall back to 4000.
 */
#include "runtime/data/data_errors.h"

namespace runtime::data {

format::ErrorCode MapDosError(platform::DosError error) {
  const int n = platform::DosErrorNumber(error);
  switch (n) {
    case 0:
    case 14:
      return format::ErrorCodeFromNumber(4000);
    case 1:
      return format::ErrorCodeFromNumber(4001);
    case 2:
      return format::Trappable(format::ErrorCode::kFileDoesNotExist);
    case 3:
      return format::ErrorCodeFromNumber(4003);
    case 4:
      return format::ErrorCodeFromNumber(6);
    case 5:
      return format::ErrorCodeFromNumber(29);
    case 8:
      return format::ErrorCodeFromNumber(43);
    case 19:
      return format::ErrorCodeFromNumber(4020);
    case 32:
      return format::ErrorCodeFromNumber(4019);
    default:
      break;
  }
  if ((n >= 6 && n <= 7) || (n >= 9 && n <= 13) || (n >= 15 && n <= 18)) {
    return format::ErrorCodeFromNumber(4000 + n);
  }
  // Shifted by one more, since 19 and 32 take 4020 and 4019: 20 gives 4021.
  if (n >= 20 && n <= 31) return format::ErrorCodeFromNumber(4001 + n);
  return format::ErrorCodeFromNumber(4000);
}

}  // namespace runtime::data
