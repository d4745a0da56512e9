// Identity and open stamps of shared files. A file opened read-only carries
// no mark in its header; it is known by a CRC-16 of its full path and its
// DOS date and time instead. A file opened for writing gets a stamp: the
// time of day of the opening in tenths of a second, modulo 65536.
#ifndef RUNTIME_DATA_FILE_IDENTITY_H_
#define RUNTIME_DATA_FILE_IDENTITY_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"

namespace runtime::data {

// CRC-16/XMODEM: polynomial 0x1021, initial value `crc` (0 to start), most
// significant bit first, no final inversion.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// The identity of a read-only open: the CRC over the full path with a-z
// upper-cased, continued over one byte holding the path's length (its low
// 8 bits), then the DOS date and the DOS time, each 16-bit little-endian.
std::uint16_t ReadOnlyIdentity(std::string_view full_path, platform::DosStamp stamp);

// The open stamp for a clock reading: tenths of a second since midnight,
// modulo 65536.
std::uint16_t OpenStamp(const platform::ClockReading& now);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_FILE_IDENTITY_H_
