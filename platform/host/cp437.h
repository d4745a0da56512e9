// Code page 437, the callers' character set, shown on UTF-8 terminals: each
// byte's Unicode character. Bytes below 0x20 and 0x7F are control characters
// of the stream and pass unchanged. Keys typed on a UTF-8 terminal come back
// as the CP437 byte of their character, where code page 437 has one.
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

// The CP437 byte of a Unicode character; 0 when code page 437 has none
// (NUL itself is no key a caller types).
std::uint8_t UnicodeToCp437(char32_t c);

// Keys from a UTF-8 terminal, one byte at a time. ASCII passes; a whole
// sequence gives its CP437 byte; sequences that are malformed or name a
// character without a CP437 form give nothing.
class Utf8KeyDecoder {
 public:
  // True and `key` set when the byte completes a key.
  bool Feed(std::uint8_t byte, std::uint8_t& key);

 private:
  char32_t code_ = 0;
  int pending_ = 0;     // continuation bytes still expected
  char32_t least_ = 0;  // smallest code point for the sequence's length
};
}  // namespace platform

#endif  // PLATFORM_HOST_CP437_H_
