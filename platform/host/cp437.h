// Code page 437, the callers' character set, shown on UTF-8 terminals: each
// byte's Unicode character. Bytes below 0x20 and 0x7F are control characters
// of the stream and pass unchanged.
#ifndef PLATFORM_HOST_CP437_H_
#define PLATFORM_HOST_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a CP437 byte (controls map to themselves).
char32_t Cp437ToUnicode(std::uint8_t byte);

// Appends the UTF-8 form of `bytes` to `out`.
void AppendCp437AsUtf8(std::string_view bytes, std::string& out);

}  // namespace platform

#endif  // PLATFORM_HOST_CP437_H_
