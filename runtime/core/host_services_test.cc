/*
 * Runs the host service wrappers against a fake host and checks how text is cut into pieces, how
 * failure values become error codes, and what a resume does to later and to pending calls. The
 * slots set in the fixture choose their result from their arguments, so a test selects a failure
 * by the line or command number it passes.
 */
#include "runtime/core/host_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/core/test_host.h"

namespace runtime {
namespace {

using format::ErrorCode;

class HostServicesTest : public ::testing::Test {
 protected:
  HostServicesTest() {
    // The Run is built inside storage that host_ holds, so run_ is a plain pointer and is not
    // deleted.
    run_ = new (host_.area.data()) runtime::Run();
    run_->module = &host_.module;
    run_->line = 3;
    // The lambda captures nothing and can reach only static members; pieces is static for that
    // reason and is cleared below so that no test sees another's output.
    host_.header.send_text = [](std::uint8_t, const std::uint8_t* t) -> std::int32_t {
      std::string piece;
      while (*t != NALOOM_TEXT_END) piece.push_back(static_cast<char>(*t++));
      pieces.push_back(piece);
      return 0;
    };
    host_.header.switch_line = [](std::uint8_t, std::uint16_t target) -> std::int32_t {
      return target == 9 ? -5 : 0;
    };
    host_.header.host_command = [](std::uint8_t, std::uint16_t n, const std::uint8_t*,
                                   std::uint16_t) -> std::int32_t {
      // The command number comes back negated as the failure value: command 1 gives -1, which
      // Outcome turns into raw code 1.
      return n == 0 ? 0 : -static_cast<std::int32_t>(n);
    };
    pieces.clear();
  }
  static inline std::vector<std::string> pieces;
  testing::TestHost host_;
  runtime::Run* run_;
};

TEST_F(HostServicesTest, SendsPiecesOfAtMost99Bytes) {
  const std::string text(250, 'x');
  HostSend(*run_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_EQ(pieces.size(), 3u);
  // Two full pieces leave inside the loop, and the remaining 250 - 198 = 52 bytes go out after it.
  EXPECT_EQ(pieces[0].size(), 99u);
  EXPECT_EQ(pieces[1].size(), 99u);
  EXPECT_EQ(pieces[2].size(), 52u);
}

TEST_F(HostServicesTest, PlaceholderBytes) {
  const std::uint8_t text[] = {'a', 0x80, 'b'};
  HostSend(*run_, text);
  run_->ibm_graphics = true;
  HostSend(*run_, text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "ab");  // dropped without IBM graphics
  EXPECT_EQ(pieces[1],
            "a\x7F"
            "b");  // shown as 0x7F with them
}

TEST_F(HostServicesTest, FailureCodes) {
  EXPECT_TRUE(HostSwitchLine(*run_, 4).ok());
  EXPECT_EQ(HostSwitchLine(*run_, 9).code(), ErrorCode::kLineSwitchFailed);
  EXPECT_TRUE(HostCommand(*run_, 0, {}).ok());
  EXPECT_EQ(HostCommand(*run_, 1, {}).code(), ErrorCode::kHostCommandRefused);
  EXPECT_EQ(HostCommand(*run_, 2, {}).code(), ErrorCode::kHostCommandFailed);
}

TEST_F(HostServicesTest, ResumedRunsNeitherSendNorReadKeys) {
  host_.keys = "k";
  // No call is pending, so the completion is kNoSnapshot. The send and key calls below return
  // before Outcome and leave it unconsumed for the timer wait.
  ResumeRun(*run_);
  const std::uint8_t text[] = {'a'};
  HostSend(*run_, text);
  EXPECT_TRUE(pieces.empty());
  EXPECT_EQ(HostReadKey(*run_).status().code(), ErrorCode::kCallerGone);
  EXPECT_EQ(HostKeyWaiting(*run_).status().code(), ErrorCode::kCallerGone);
  EXPECT_EQ(WaitForEvents(*run_, NALOOM_WAIT_FOR_KEY).code(), ErrorCode::kCallerGone);
  // Waiting for the timer still reaches the host; the first call that does
  // after the resume carries its completion (no call was pending: 1216).
  EXPECT_EQ(WaitForEvents(*run_, NALOOM_EVENT_TIMER).code(), ErrorCode::kNoSnapshot);
  // The previous wait cleared the completion, so this one succeeds although the run is still
  // resumed.
  EXPECT_TRUE(WaitForEvents(*run_, NALOOM_EVENT_TIMER).ok());
  EXPECT_EQ(HostCommand(*run_, 0, {}).code(), ErrorCode::kCallerGone);
  EXPECT_EQ(host_.key_at, 0u);  // the host was not asked
}

TEST_F(HostServicesTest, ResumeCompletesThePendingCall) {
  // Armed and in the main loop: the call is resumable, and a drop during it
  // completes it with 1210 and abandons the instruction.
  run_->disconnect.armed = true;
  run_->in_main_loop = true;
  // The drop has to come while the key slot is running, when call_pending is up; that makes
  // ResumeRun choose kDisconnected.
  host_.drop_at_end = true;
  EXPECT_EQ(HostReadKey(*run_).status().code(), ErrorCode::kDisconnected);
  EXPECT_TRUE(run_->disconnect.resumed);
  EXPECT_TRUE(run_->disconnect.unwinding);
  EXPECT_FALSE(run_->disconnect.call_pending);
  // Not armed: nothing to complete, 1216.
  runtime::Run* other = new (host_.area.data()) runtime::Run();
  // The new Run takes the place of the first in the same storage, so the armed and main-loop flags
  // set above do not carry over.
  other->module = &host_.module;
  host_.dropped = false;
  EXPECT_EQ(HostReadKey(*other).status().code(), ErrorCode::kNoSnapshot);
}

}  // namespace
}  // namespace runtime
