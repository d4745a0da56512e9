// Helpers on DOS names and stamps shared by the Dos implementations: the
// 11-byte blank-padded form of a name (as DOS keeps names and search
// patterns), truncation of an over-long component to 8.3, and the packed
// date and time. Pure functions; no file system access.
#ifndef PLATFORM_DOS_DOS_NAMES_H_
#define PLATFORM_DOS_DOS_NAMES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace platform {

// A name or pattern in its blank-padded form: 8 bytes of name and 3 of
// extension, upper case. In a pattern "*" has been expanded to "?" up to the
// end of its part.
using FcbName = std::array<char, 11>;

// True for a byte DOS accepts in a name part (not a separator, blank,
// wildcard or control character).
bool IsDosNameChar(unsigned char c);

// The padded form of `name`, expanding "*" and keeping "?". "." and ".."
// keep their dots in the name part. Characters past 8 (name) or 3
// (extension) are dropped, as DOS drops them.
FcbName ToFcb(std::string_view name);

// "?" in the pattern matches any byte, including the padding.
bool FcbMatch(const FcbName& pattern, const FcbName& name);

// True when DosUpper(name) == upper, without making the string.
bool UpperEquals(std::string_view name, std::string_view upper);

// True when the component holds "*" or "?".
bool HasWildcards(std::string_view component);

// The component as DOS would use it to create an entry: upper case, the
// name cut to 8 and the extension to 3 characters. Nothing when it holds a
// character DOS refuses, more than one ".", or no name part.
std::optional<std::string> NormalizeComponent(std::string_view component);

// Packs and unpacks DOS dates and times. Years outside 1980-2107 are
// clamped to the first or last representable moment.
DosStamp PackStamp(int year, int month, int day, int hour, int minute, int second);
struct CivilTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
CivilTime UnpackStamp(DosStamp stamp);
// 0 = Sunday.
int Weekday(int year, int month, int day);

}  // namespace platform

#endif  // PLATFORM_DOS_DOS_NAMES_H_
