// Key scripts of the scripted multi-line mode: what one caller types, and
// when. One item per line:
//   keys TEXT   bytes the caller types (escapes \r \n \t \e \\ \xNN)
//   wait N      the following keys arrive N ticks later
//   drop        the caller hangs up (also at the end of the script)
//   # ...       a comment; empty lines are skipped
// Times are ticks of the scripted clock, counted from the start.
#ifndef PLATFORM_HOST_KEY_SCRIPT_H_
#define PLATFORM_HOST_KEY_SCRIPT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TimedKey {
  std::uint32_t at = 0;  // tick from which the key is there
  std::uint8_t key = 0;
};

struct KeyScript {
  std::vector<TimedKey> keys;
  std::uint32_t drop_at = 0;  // the tick of the hang-up (after the last key)
};

// Parses a script; the error text names the line.
struct KeyScriptResult {
  std::optional<KeyScript> script;
  std::string error;
};
KeyScriptResult ParseKeyScript(std::string_view text);

// Decodes the escapes of a keys item; nullopt for a bad escape.
std::optional<std::string> DecodeKeys(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_HOST_KEY_SCRIPT_H_
