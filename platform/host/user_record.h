// The caller's 512-byte user record as the host fills it.
//   OFFSET  FIELD
//      0    name, zero-terminated; name and location share bytes 0-49
//   after   location, zero-terminated
//     58    privilege level
//  59, 60   authorization flag bytes 1 and 2
//     62    terminal flags: bit 0 IBM graphics, bit 1 ANSI
//     63    screen width
// 128, 129  authorization flag bytes 3 and 4
//    169    screen length minus 1 (0 = not set)
//    170    notes, zero-terminated, at most 64 bytes with the zero
#ifndef PLATFORM_HOST_USER_RECORD_H_
#define PLATFORM_HOST_USER_RECORD_H_

#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::size_t kUserRecordSize = 512;

struct UserFields {
  std::string name = "SYSOP";
  std::string location = "LOCAL";
  std::uint8_t privilege = 255;
  std::array<std::uint8_t, 4> flags{};
  std::uint8_t terminal = 0x03;  // IBM graphics and ANSI
  std::uint8_t width = 80;
  std::uint8_t length = 24;  // rows; 0 = not set
  std::string notes;
};

// Name and location are cut so that both fit in bytes 0-49 with their
// zeros; notes to 63 characters.
std::array<std::uint8_t, kUserRecordSize> MakeUserRecord(const UserFields& f);

// The fields as a record holds them (what a program changed).
UserFields ReadUserRecord(const std::array<std::uint8_t, kUserRecordSize>& r);

// True when the record holds nothing but what MakeUserRecord writes, so
// that the fields alone keep it.
bool RecordIsPlain(const std::array<std::uint8_t, kUserRecordSize>& r);

}  // namespace platform

#endif  // PLATFORM_HOST_USER_RECORD_H_
