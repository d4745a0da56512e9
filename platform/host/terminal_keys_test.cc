#include "platform/host/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(TerminalKeys, TodaysEditingKeysBecomeTheKeysTheRuntimeKnows) {
  const struct {
    const char* typed;
    const char* got;
  } kCases[] = {
      {"ab\x7F", "ab\x08"},                                        // Backspace sends DEL
      {"\x1b[3~", "\x7F"},                                         // Delete
      {"\x1b[2~", "\x16"},                                         // Insert: Ctrl-V
      {"\x1b[5~\x1b[6~", "\x12\x03"},                              // PgUp, PgDn: Ctrl-R, Ctrl-C
      {"\x1b[1~\x1b[7~\x1bOH", "\x1b[H\x1b[H\x1b[H"},              // Home
      {"\x1b[4~\x1b[8~\x1b[F\x1bOF", "\x1b[K\x1b[K\x1b[K\x1b[K"},  // End
      {"\x1bOA\x1bOB\x1bOC\x1bOD", "\x1b[A\x1b[B\x1b[C\x1b[D"},    // arrows, application mode
      // Ctrl-Home (the memo GET's editor), Ctrl-End, Ctrl-Right, Ctrl-Left
      {"\x1b[1;5H\x1b[1;5F\x1b[1;5C\x1b[1;5D", "\x1d\x17\x02\x1a"},
      // What the runtime knows already, and what no key table has, pass.
      {"\x1b[A\x1b[H\x1bOP\x1b", "\x1b[A\x1b[H\x1bOP\x1b"},
      // Function keys F1 to F10 as the BBS terminal sends them: F1 to F4 as
      // PF1 to PF4, F5 to F10 as the keypad keys the runtime takes for them.
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "\x1bOP\x1bOQ\x1bOR\x1bOS"},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "\x1bOt\x1bOu\x1bOq\x1bOr\x1bOp\x1bOM"},
      {"\x1b[23~\x1b[3;5~\x1b[1;2Hx", "\x1b[23~\x1b[3;5~\x1b[1;2Hx"},
      // A sequence cut off at the end of what came passes as it came.
      {"a\x1b[3", "a\x1b[3"},
      {"\x1b[", "\x1b["},
      {"\x08", "\x08"},
  };
  for (const auto& c : kCases) {
    std::string out;
    TranslateTerminalKeys(c.typed, out);
    EXPECT_EQ(out, c.got) << c.typed + 1;
  }
}

}  // namespace
}  // namespace platform
