/*
 * Translates typed bytes by trying each entry of one table at every ESC and copying whatever
 * matches none. No state is kept between calls, so a sequence split over two calls is not joined.
 */
#include "platform/host/terminal_keys.h"

namespace platform {
namespace {

struct KeySequence {
  std::string_view typed;
  std::string_view key;
};

// No `typed` here begins another one, so the order of the entries does not matter; a new entry
// must keep that or stand before its shorter kin.
constexpr KeySequence kSequences[] = {
    {"\x1b[3~", "\x7F"},
    {"\x1b[2~", "\x16"},
    {"\x1b[5~", "\x12"},
    {"\x1b[6~", "\x03"},
    {"\x1b[1~", "\x1b[H"},
    {"\x1b[7~", "\x1b[H"},
    {"\x1bOH", "\x1b[H"},
    {"\x1b[4~", "\x1b[K"},
    {"\x1b[8~", "\x1b[K"},
    {"\x1b[F", "\x1b[K"},
    {"\x1bOF", "\x1b[K"},
    // Ctrl-Home, Ctrl-End, Ctrl-Right, Ctrl-Left
    {"\x1b[1;5H", "\x1d"},
    {"\x1b[1;5F", "\x17"},
    {"\x1b[1;5C", "\x02"},
    {"\x1b[1;5D", "\x1a"},
    // the arrows in the terminal's application mode
    {"\x1bOA", "\x1b[A"},
    {"\x1bOB", "\x1b[B"},
    {"\x1bOC", "\x1b[C"},
    {"\x1bOD", "\x1b[D"},
    // F1 to F10
    {"\x1b[11~", "\x1bOP"},
    {"\x1b[12~", "\x1bOQ"},
    {"\x1b[13~", "\x1bOR"},
    {"\x1b[14~", "\x1bOS"},
    {"\x1b[15~", "\x1bOt"},
    {"\x1b[17~", "\x1bOu"},
    {"\x1b[18~", "\x1bOq"},
    {"\x1b[19~", "\x1bOr"},
    {"\x1b[20~", "\x1bOp"},
    {"\x1b[21~", "\x1bOM"},
};

}  // namespace

void TranslateTerminalKeys(std::string_view typed, std::string& out) {
  std::size_t i = 0;
  while (i < typed.size()) {
    const char c = typed[i];
    // Only input is tested here: the DEL that the Delete key yields goes straight to `out` and is
    // not turned into BS.
    if (c == '\x7F') {
      out.push_back('\x08');
      ++i;
      continue;
    }
    if (c == '\x1b') {
      bool taken = false;
      for (const KeySequence& s : kSequences) {
        // substr stops at the end of the input, so a cut-off sequence compares unequal.
        if (typed.substr(i, s.typed.size()) == s.typed) {
          out.append(s.key);
          i += s.typed.size();
          taken = true;
          break;
        }
      }
      if (taken) continue;
    }
    out.push_back(c);
    ++i;
  }
}

}  // namespace platform
