/*
 * Reads a key script line by line with a running tick count: wait moves it on, and keys stamps
 * each decoded byte with its present value. A bad line gives up the whole script, so a caller gets
 * either all of it or an error.
 */
#include "platform/host/key_script.h"

#include <charconv>

namespace platform {

std::optional<std::string> DecodeKeys(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'e':
        out.push_back('\x1b');
        break;
      case 's':
        out.push_back(' ');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'x': {
        // i stands on the "x", so both digits must lie at i + 1 and i + 2.
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned v = 0;
        auto [p, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, v, 16);
        // from_chars stops quietly at a non-digit: "\x4g" reads 4 with p one short, which this
        // refuses.
        if (ec != std::errc() || p != text.data() + i + 3) return std::nullopt;
        out.push_back(static_cast<char>(v));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

KeyScriptResult ParseKeyScript(std::string_view text) {
  KeyScript script;
  std::uint32_t now = 0;
  int line_number = 0;
  bool dropped = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    // Otherwise a CRLF file would type an extra Enter after each keys item and make "drop"
    // unknown.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // Only one blank is taken away: "keys  a" with two types a blank and then "a".
    const std::size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    auto fail = [&](const char* what) {
      return KeyScriptResult{std::nullopt, "line " + std::to_string(line_number) + ": " + what};
    };
    // Comments and empty lines were skipped above, so they may still follow a drop.
    if (dropped) return fail("nothing may follow drop");
    if (word == "keys") {
      auto keys = DecodeKeys(rest);
      if (!keys) return fail("bad escape in keys");
      for (char c : *keys) script.keys.push_back({now, static_cast<std::uint8_t>(c)});
    } else if (word == "wait") {
      std::uint32_t n = 0;
      auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
      // Refuses a missing number, trailing text, a minus sign and values beyond 32 bits.
      if (ec != std::errc() || p != rest.data() + rest.size())
        return fail("wait needs a number of ticks");
      now += n;
    } else if (word == "drop") {
      dropped = true;
    } else {
      return fail("unknown item (keys, wait, drop)");
    }
  }
  // With or without drop, a final wait delays the hang-up: "keys a", "wait 9" gives the key at 0
  // and the drop at 9.
  script.drop_at = now;
  return {script, {}};
}

}  // namespace platform
