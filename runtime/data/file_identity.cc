/*
 * Reduces a path with its DOS stamp, or a clock reading, to 16 bits. The path identity passes each
 * CRC result in as the next start value, so the bytes count as one continuous run and no
 * upper-cased copy of the path is needed.
 */
#include "runtime/data/file_identity.h"

#include <array>

namespace runtime::data {

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (b << 8));
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint16_t ReadOnlyIdentity(std::string_view full_path, platform::DosStamp stamp) {
  std::uint16_t crc = 0;
  for (char c : full_path) {
    std::uint8_t b = static_cast<std::uint8_t>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
    crc = Crc16Xmodem(std::span(&b, 1), crc);
  }
  const std::array<std::uint8_t, 5> tail = {
      static_cast<std::uint8_t>(full_path.size()), static_cast<std::uint8_t>(stamp.date),
      static_cast<std::uint8_t>(stamp.date >> 8), static_cast<std::uint8_t>(stamp.time),
      static_cast<std::uint8_t>(stamp.time >> 8)};
  return Crc16Xmodem(tail, crc);
}

std::uint16_t OpenStamp(const platform::ClockReading& now) {
  // Hundredths are cut, not rounded. 01:49:13.60 is 65536 tenths and gives 0; 23:59:59.99 is
  // 863999 and gives 12031.
  const long tenths =
      ((now.hour * 60L + now.minute) * 60L + now.second) * 10L + now.hundredths / 10;
  return static_cast<std::uint16_t>(tenths % 65536);
}

}  // namespace runtime::data
