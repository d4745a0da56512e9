/*
 * Checks where the program part ends and how switch texts are read. The switch test runs a table
 * of texts through ParseSwitches, each with a fresh RunSwitches, and compares first the returned
 * code and then the fields. Rows that expect an error stop after the code, because the fields may
 * be partly filled by then.
 */
#include "runtime/core/command_tail.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

using format::ErrorCode;

TEST(CommandTail, ProgramPartEndsAtTheFirstDoubleAmpersand) {
  EXPECT_EQ(ProgramPartLength("A&&B"), 1u);
  // A single "&" is ordinary text, so the whole length is returned.
  EXPECT_EQ(ProgramPartLength("A&B"), 3u);
  // The 8 characters "PROG /Q " come before "&&"; the /U:0 behind it would be an error if it were
  // scanned.
  EXPECT_EQ(ProgramPartLength("PROG /Q && /U:0"), 8u);
}

TEST(CommandTail, Switches) {
  struct Case {
    const char* text;
    bool timer;
    ErrorCode want;
    // Only error rows rely on these defaults, and there they are not compared. 10 and 17 are also
    // what the empty text leaves in a new RunSwitches.
    bool quiet = false;
    PollKind kind = PollKind::kCount;
    std::uint32_t period = 10;
    int users = 17;
    bool hp = false, ou = false;
  };
  const Case kCases[] = {
      {"", false, ErrorCode::kOk, false, PollKind::kCount, 10, 17, false, false},
      {"/Q", false, ErrorCode::kOk, true, PollKind::kCount, 10, 17, false, false},
      {"/q params", false, ErrorCode::kOk, true, PollKind::kCount, 10, 17, false, false},
      {"/QI:25", false, ErrorCode::kOk, false, PollKind::kCount, 25, 17, false, false},
      {"/QI: 3", false, ErrorCode::kOk, false, PollKind::kCount, 3, 17, false, false},
      {"/QI", false, ErrorCode::kOk, false, PollKind::kCount, 10, 17, false, false},
      {"/QI:0", false, ErrorCode::kBadSwitch},
      {"/QI-2", false, ErrorCode::kBadSwitch},
      {"/QT", true, ErrorCode::kOk, false, PollKind::kClock, 4, 17, false, false},
      {"/QT9", true, ErrorCode::kOk, false, PollKind::kClock, 9, 17, false, false},
      // Without the host's timer polling /QT is checked but not honoured.
      {"/QT9", false, ErrorCode::kOk, false, PollKind::kCount, 10, 17, false, false},
      {"/QT:0", false, ErrorCode::kBadSwitch},
      {"/HP /ou", false, ErrorCode::kOk, false, PollKind::kCount, 10, 17, true, true},
      {"/U1", false, ErrorCode::kOk, false, PollKind::kCount, 10, 1, false, false},
      {"/U: 255", false, ErrorCode::kOk, false, PollKind::kCount, 10, 255, false, false},
      {"/U0", false, ErrorCode::kBadSwitch},
      {"/U256", false, ErrorCode::kBadSwitch},
      {"/U", false, ErrorCode::kBadSwitch},
      {"/X", false, ErrorCode::kBadSwitch},
      {"/H", false, ErrorCode::kBadSwitch},
      {"/", false, ErrorCode::kBadSwitch},
      {"/Q/U3", false, ErrorCode::kOk, true, PollKind::kCount, 10, 3, false, false},
  };
  for (const Case& c : kCases) {
    // Adds the switch text to a failure message, as all rows share the checks below.
    SCOPED_TRACE(c.text);
    RunSwitches s;
    EXPECT_EQ(ParseSwitches(c.text, c.timer, s).code(), c.want);
    if (c.want != ErrorCode::kOk) continue;
    EXPECT_EQ(s.quiet, c.quiet);
    EXPECT_EQ(s.poll_kind, c.kind);
    EXPECT_EQ(s.poll_period, c.period);
    EXPECT_EQ(s.user_limit, c.users);
    EXPECT_EQ(s.homepath_messages, c.hp);
    EXPECT_EQ(s.alt_uline, c.ou);
  }
}

}  // namespace
}  // namespace runtime
