// The run lifecycle and the interpreter loop, driven through the run entry
// with a test host: exact output bytes, status bits and codes.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/errors.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/lifecycle.h"
#include "runtime/core/test_host.h"
#include "runtime/core/test_program.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::VerbCode;
using testing::Op;
using testing::TestHost;
using testing::TestProgram;

const std::string kBanner = "NALO 1.2.10 - database runtime for SKAV callers [Using 80x87]\r";
const std::string kExit = "\r-- Exiting NALO Option Module --\r";

std::string Report(const std::string& where, int code) {
  return "\r[" + where + "] [" + std::to_string(code) + "] (Unknown ecode)\r";
}

// Verbs of later layers stand in for test actions.
int g_ticks = 0, g_tick_limit = 0;  // SELECT: counts; ends the run at the limit
int g_use_calls = 0;                // USE: fails trappably on its first call
std::string g_taken;                // RECALL: takes the waiting key
format::Status Tick(Run&, const ValueList&) {
  return ++g_ticks == g_tick_limit ? format::Status(ErrorCode::kNormalEnd) : format::Status();
}
format::Status FailOnce(Run&, const ValueList&) {
  return ++g_use_calls == 1 ? format::Status(format::Trappable(ErrorCode::kFileDoesNotExist))
                            : format::Status();
}
format::Status Take(Run& run, const ValueList&) {
  auto k = PeekKey(run);
  if (!k.ok()) return k.status();
  if (*k >= 0) g_taken.push_back(static_cast<char>(TakeKey(run)));
  return format::Status();
}
format::Status Wait(Run& run, const ValueList&) { return WaitKey(run).status(); }

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() {
    RegisterVerb(host_.dispatch, static_cast<std::uint16_t>(VerbCode::kSelect), Tick);
    RegisterVerb(host_.dispatch, static_cast<std::uint16_t>(VerbCode::kUse), FailOnce);
    RegisterVerb(host_.dispatch, static_cast<std::uint16_t>(VerbCode::kRecall), Take);
    RegisterVerb(host_.dispatch, static_cast<std::uint16_t>(VerbCode::kWait), Wait);
    g_ticks = 0;
    g_tick_limit = 0;
    g_use_calls = 0;
    g_taken.clear();
  }
  std::string RunProgram(TestProgram& p, const std::string& tail = "P") {
    host_.PutFile("P.NAX", p.Build());
    return host_.Run(tail);
  }
  bool Failed() const { return (host_.header.status & NALOOM_STATUS_ERROR) != 0; }
  TestHost host_;
};

TEST_F(ModuleTest, BannerAndExitLine) {
  TestProgram p;
  p.Add(VerbCode::kQuit);
  EXPECT_EQ(RunProgram(p), kBanner + kExit);
  EXPECT_EQ(host_.header.status & (NALOOM_STATUS_STARTED | NALOOM_STATUS_ERROR),
            NALOOM_STATUS_STARTED);
  EXPECT_EQ(RunProgram(p, "P /Q"), "");
  EXPECT_EQ(RunProgram(p, "p.nax params /q"), "");
  // The end record is a normal end, and so is RETURN in the main program.
  TestProgram empty;
  EXPECT_EQ(RunProgram(empty, "P /Q"), "");
  EXPECT_FALSE(Failed());
  TestProgram ret;
  ret.Add(VerbCode::kReturn);
  ret.Add(VerbCode::kHalt, {Op::Text("not reached")});
  EXPECT_EQ(RunProgram(ret, "P /Q"), "");
  EXPECT_FALSE(Failed());
  // Every slot and the program file are released at the exit.
  for (const RunSlot& s : host_.shared.slots) EXPECT_EQ(s.owner, kFreeSlot);
  for (const SharedFileEntry& f : host_.shared.files) EXPECT_EQ(f.handle, 0);
}

TEST_F(ModuleTest, TailErrorsShowTheTail) {
  TestProgram p;
  p.Add(VerbCode::kQuit);
  EXPECT_EQ(RunProgram(p, "P /X"), "\rP /X" + Report("(main)-0", 1125) + kExit);
  EXPECT_TRUE(Failed());
  EXPECT_EQ(RunProgram(p, "P /QI:0 /Q"), "\rP /QI:0 /Q" + Report("(main)-0", 1125) + kExit);
  // Only the program part is scanned, and only 64 characters count.
  EXPECT_EQ(RunProgram(p, "P /Q&&/X"), "");
  EXPECT_FALSE(Failed());
  EXPECT_EQ(RunProgram(p, "P /Q" + std::string(60, ' ') + "/X"), "");
  EXPECT_FALSE(Failed());
  // A missing program: DOS error 2, code 1 (trappable), after the banner.
  EXPECT_EQ(host_.Run("NOPE"), kBanner + "\rC:\\NOPE.NAX" + Report("(main)-0", 1) + kExit);
  EXPECT_TRUE(Failed());
}

TEST_F(ModuleTest, UserLimit) {
  TestProgram p;
  p.Add(VerbCode::kQuit);
  host_.PutFile("P.NAX", p.Build());
  host_.Initialise();
  for (int i = 0; i < 16; ++i)
    host_.shared.slots[static_cast<std::size_t>(i)].owner = static_cast<std::uint8_t>(i + 2);
  EXPECT_EQ(host_.Run("P /Q"), "");  // the 17th run
  EXPECT_FALSE(Failed());
  EXPECT_EQ(host_.Run("P /Q /U16"), "\rC:\\P.NAX" + Report("(main)-0", 1124));
  EXPECT_TRUE(Failed());
  host_.shared.slots[16].owner = 40;
  EXPECT_EQ(host_.Run("P /Q /U255"), "\rC:\\P.NAX" + Report("(main)-0", 1124));  // the 18th
  for (auto& s : host_.shared.slots) s.owner = kFreeSlot;
  host_.shared.slots[3].owner = 9;
  EXPECT_EQ(host_.Run("P /Q /U2"), "");
  EXPECT_EQ(host_.Run("P /Q /U1"), "\rC:\\P.NAX" + Report("(main)-0", 1124));
}

TEST_F(ModuleTest, InitialiseOnlyOnce) {
  std::uint32_t resident = 0;
  EXPECT_EQ(InitialiseModule(host_.module, 1, &resident), NALOOM_INIT_REFUSED);  // too little room
  EXPECT_EQ(InitialiseModule(host_.module, 0xFFFFFFFF, &resident), 0);
  EXPECT_GT(resident, 0u);
  EXPECT_EQ(InitialiseModule(host_.module, 0xFFFFFFFF, &resident), NALOOM_INIT_REFUSED);
}

TEST_F(ModuleTest, VerbsWithoutHandlersAnswerTheirCodes) {
  const struct {
    std::uint16_t verb;
    int want;
  } kCases[] = {{0, 16},   {2, 1077}, {60, 1998}, {143, 1998}, {221, 1077},
                {256, 16}, {248, 16}, {277, 16},  {0x0315, 16}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.verb);
    TestProgram p;
    p.AddRaw(c.verb, {}, 7);
    EXPECT_EQ(RunProgram(p, "P /Q"), Report("(main)-7", c.want));
    EXPECT_TRUE(Failed());
  }
}

TEST_F(ModuleTest, KeywordOnlySettings) {
  const struct {
    std::vector<Op> ops;
    int want;  // 0: runs on
  } kCases[] = {{{}, 0},
                {{Op::Name("OFF")}, 0},
                {{Op::Name("ON")}, 0},
                {{Op::Name("MAYBE")}, 1083},
                {{Op::Number(1)}, 1084},
                {{Op::Name("ON"), Op::Name("OFF")}, 10}};
  for (const auto& c : kCases) {
    TestProgram p;
    p.Add(VerbCode::kSetTalk, c.ops, 2);
    p.Add(VerbCode::kQuit);
    EXPECT_EQ(RunProgram(p, "P /Q"), c.want == 0 ? "" : Report("(main)-2", c.want));
  }
}

TEST_F(ModuleTest, ConditionalJumps) {
  TestProgram p;
  const int if_rec = p.Add(VerbCode::kIf, {Op::Logical(false)}, 1);
  p.Add(VerbCode::kHalt, {Op::Text("then")}, 2);
  const int else_rec = p.Add(VerbCode::kElse, {}, 3);
  p.Add(VerbCode::kHalt, {Op::Text("else")}, 4);
  p.SetLabel(if_rec, else_rec);
  EXPECT_EQ(RunProgram(p, "P /Q"), "\relse");
  EXPECT_TRUE(Failed());  // HALT ends with status bit 4 and no report

  TestProgram t;
  t.Add(VerbCode::kIf, {Op::Logical(true)}, 1, 2);
  t.Add(VerbCode::kHalt, {Op::Text("then"), Op::Logical(true), Op::Number(42)}, 2);
  t.Add(VerbCode::kQuit);
  EXPECT_EQ(RunProgram(t, "P /Q"), "\rthen .T.         42");

  TestProgram n;
  n.Add(VerbCode::kIf, {Op::Number(1)}, 9, 1);
  n.Add(VerbCode::kQuit);
  EXPECT_EQ(RunProgram(n, "P /Q"), Report("(main)-9", 10));
  TestProgram two;
  two.Add(VerbCode::kDoWhile, {Op::Logical(true), Op::Logical(true)}, 4, 1);
  two.Add(VerbCode::kQuit);
  EXPECT_EQ(RunProgram(two, "P /Q"), Report("(main)-4", 10));
}

TEST_F(ModuleTest, ProceduresCallAndReturn) {
  TestProgram p;
  p.Add(VerbCode::kDo, {Op::Name("SHOWREC")}, 1, 3);
  p.Add(VerbCode::kHalt, {Op::Text("back")}, 2);
  p.Add(VerbCode::kQuit);
  const int proc = p.Add(VerbCode::kProcedure, {Op::Name("SHOWREC")}, 1);
  p.Add(VerbCode::kReturn, {}, 2);
  p.Procedure("SHOWREC", proc);
  EXPECT_EQ(RunProgram(p, "P /Q"), "\rback");

  // An error inside a procedure names it; a DO whose label word is 0 finds
  // the procedure by name.
  TestProgram e;
  e.Add(VerbCode::kDo, {Op::Name("SHOWREC")}, 1);
  e.Add(VerbCode::kQuit);
  const int at = e.Add(VerbCode::kProcedure, {Op::Name("SHOWREC")}, 1);
  e.AddRaw(2, {}, 5, -1, "x | 1");
  e.Procedure("SHOWREC", at);
  EXPECT_EQ(RunProgram(e, "P /Q"), "\r[SHOWREC-5] x = 1\r[1077] (Unknown ecode)\r");

  TestProgram missing;
  missing.Add(VerbCode::kDo, {Op::Name("NOWHERE")}, 3);
  EXPECT_EQ(RunProgram(missing, "P /Q"), Report("(main)-3", 1102));
}

TEST_F(ModuleTest, DepthLimit) {
  TestProgram p;
  p.Add(VerbCode::kDo, {Op::Name("DEEP")}, 1, 1);
  const int proc = p.Add(VerbCode::kDo, {Op::Name("DEEP")}, 2, 1);
  p.Procedure("DEEP", proc);
  EXPECT_EQ(RunProgram(p, "P /Q"), Report("DEEP-2", 1091));
  EXPECT_EQ(host_.run().depth, 100);
}

TEST_F(ModuleTest, OnErrorTakesOnlyTrappableCodes) {
  // ON ERROR RETRY: the failing USE runs again and succeeds.
  TestProgram p;
  const int on = p.Add(VerbCode::kOnError, {}, 1);
  p.Add(VerbCode::kRetry, {}, 1);
  p.Add(VerbCode::kReturn);
  const int end = p.Add(VerbCode::kHandlerEnd);
  p.SetLabel(on, end);
  p.Add(VerbCode::kUse, {}, 2);
  p.Add(VerbCode::kHalt, {Op::Text("done")}, 3);
  EXPECT_EQ(RunProgram(p, "P /Q"), "\rdone");
  EXPECT_EQ(g_use_calls, 2);

  // ON ERROR with a plain RETURN continues after the failing record.
  g_use_calls = 0;
  TestProgram r;
  const int on2 = r.Add(VerbCode::kOnError, {}, 1);
  r.Add(VerbCode::kReturn);
  const int end2 = r.Add(VerbCode::kHandlerEnd);
  r.SetLabel(on2, end2);
  r.Add(VerbCode::kUse, {}, 2);
  r.Add(VerbCode::kQuit, {}, 3);
  EXPECT_EQ(RunProgram(r, "P /Q"), "");
  EXPECT_FALSE(Failed());
  EXPECT_EQ(g_use_calls, 1);
  EXPECT_EQ(host_.run().last_error, 0x8001);
  EXPECT_EQ(LastErrorNumber(host_.run()), 1);  // ERROR() shows the low 12 bits

  // A code without bit 15 ends the program with its report.
  TestProgram n;
  const int on3 = n.Add(VerbCode::kOnError, {}, 1);
  n.Add(VerbCode::kRetry, {}, 1);
  n.Add(VerbCode::kReturn);
  const int end3 = n.Add(VerbCode::kHandlerEnd);
  n.SetLabel(on3, end3);
  n.AddRaw(5, {}, 4);
  EXPECT_EQ(RunProgram(n, "P /Q"), Report("(main)-4", 1077));

  TestProgram retry;
  retry.Add(VerbCode::kRetry, {}, 6);
  EXPECT_EQ(RunProgram(retry, "P /Q"), Report("(main)-6", 1135));
}

TEST_F(ModuleTest, KeyTrapsAndTheAbortPrompt) {
  // ON KEY: the routine runs once per key and is not re-entered while it runs.
  TestProgram p;
  const int on = p.Add(VerbCode::kOnKey, {}, 1);
  p.Add(VerbCode::kRecall, {}, 1);
  p.Add(VerbCode::kReturn);
  const int end = p.Add(VerbCode::kHandlerEnd);
  p.SetLabel(on, end);
  const int loop = p.Add(VerbCode::kDoWhile, {Op::Logical(true)}, 2);
  p.Add(VerbCode::kSelect, {}, 3);
  p.Add(VerbCode::kEndDo, {}, 4, loop);
  const int exit = p.Add(VerbCode::kLoopExit);
  p.SetLabel(loop, exit);
  g_tick_limit = 20;
  host_.keys = "ab";
  EXPECT_EQ(RunProgram(p, "P /Q"), "");
  EXPECT_EQ(g_taken, "ab");
  EXPECT_EQ(host_.polls, (g_tick_limit * 3 - 1 + 4) / 10);

  // ON ESCAPE takes the ESC key (typed once the loop runs); ON KEY is not armed.
  g_ticks = 0;
  g_tick_limit = 40;
  TestProgram e;
  const int on_esc = e.Add(VerbCode::kOnEscape, {}, 1);
  e.Add(VerbCode::kHalt, {Op::Text("escaped")}, 1);
  e.Add(VerbCode::kReturn);
  const int end_esc = e.Add(VerbCode::kHandlerEnd);
  e.SetLabel(on_esc, end_esc);
  const int loop_esc = e.Add(VerbCode::kDoWhile, {Op::Logical(true)}, 2);
  e.Add(VerbCode::kSelect, {}, 3);
  e.Add(VerbCode::kEndDo, {}, 4, loop_esc);
  e.SetLabel(loop_esc, e.Add(VerbCode::kLoopExit));
  host_.keys = "\x1b";
  host_.key_at = 0;
  host_.polls = 0;
  host_.keys_from_poll = 1;
  EXPECT_EQ(RunProgram(e, "P /Q"), "\rescaped");
  EXPECT_LT(g_ticks, g_tick_limit);
  host_.keys_from_poll = 0;

  // Neither trap armed: ESC asks; N goes on, Y ends the run with 1134.
  TestProgram a;
  a.Add(VerbCode::kSelect, {}, 1);
  a.Add(VerbCode::kSelect, {}, 2);
  a.Add(VerbCode::kSelect, {}, 3);
  a.Add(VerbCode::kHalt, {Op::Text("end")}, 4);
  host_.keys = "\x1bxn\x1bY";
  host_.key_at = 0;
  g_ticks = 0;
  g_tick_limit = 0;
  EXPECT_EQ(RunProgram(a, "P /Q"),
            "ABORT the program? (Y/N) \rABORT the program? (Y/N) " + Report("(main)-2", 1134));
  // SET ESCAPE OFF: ESC is an ordinary key.
  TestProgram off;
  off.Add(VerbCode::kSetEscape, {Op::Name("OFF")}, 1);
  const int loop_off = off.Add(VerbCode::kDoWhile, {Op::Logical(true)}, 2);
  off.Add(VerbCode::kSelect, {}, 3);
  off.Add(VerbCode::kEndDo, {}, 4, loop_off);
  off.SetLabel(loop_off, off.Add(VerbCode::kLoopExit));
  host_.keys = "\x1b";
  host_.key_at = 0;
  host_.polls = 0;
  host_.keys_from_poll = 1;
  g_ticks = 0;
  g_tick_limit = 40;
  EXPECT_EQ(RunProgram(off, "P /Q"), "");
  EXPECT_FALSE(Failed());
  EXPECT_EQ(host_.key_at, 0u);
}

// The disconnect program: SET DISCONNECT MAXINST n; ON DISCONNECT with a
// routine that loops on SELECT (or returns); then a wait for a key.
TestProgram DisconnectProgram(double max_inst, bool returns) {
  TestProgram p;
  p.Add(VerbCode::kSetDisconnect, {Op::Name("MAXINST"), Op::Number(max_inst)}, 1);
  const int on = p.Add(VerbCode::kOnDisconnect, {}, 2);
  const int loop = p.Add(VerbCode::kDoWhile, {Op::Logical(true)}, 3);
  p.Add(VerbCode::kSelect, {}, 4);
  if (returns) p.Add(VerbCode::kReturn, {}, 5);
  p.Add(VerbCode::kEndDo, {}, 6, loop);
  const int exit = p.Add(VerbCode::kLoopExit);
  p.SetLabel(loop, exit);
  p.Add(VerbCode::kReturn);
  const int end = p.Add(VerbCode::kHandlerEnd);
  p.SetLabel(on, end);
  p.Add(VerbCode::kHalt, {Op::Text("waiting")}, 7);  // not reached: WAIT comes first
  return p;
}

TEST_F(ModuleTest, DisconnectRunsTheRoutineWithinMaxinst) {
  TestProgram p = DisconnectProgram(7, false);
  // Move the WAIT in front of the HALT.
  TestProgram q;
  q.Add(VerbCode::kSetDisconnect, {Op::Name("MAXINST"), Op::Number(7)}, 1);
  const int on = q.Add(VerbCode::kOnDisconnect, {}, 2);
  const int loop = q.Add(VerbCode::kDoWhile, {Op::Logical(true)}, 3);
  q.Add(VerbCode::kSelect, {}, 4);
  q.Add(VerbCode::kEndDo, {}, 6, loop);
  const int exit = q.Add(VerbCode::kLoopExit);
  q.SetLabel(loop, exit);
  q.Add(VerbCode::kReturn);
  const int end = q.Add(VerbCode::kHandlerEnd);
  q.SetLabel(on, end);
  q.Add(VerbCode::kWait, {}, 8);
  host_.drop_at_end = true;
  EXPECT_EQ(RunProgram(q, "P"), kBanner);  // everything after the drop is dropped
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(host_.run().disconnect.resumed);
  EXPECT_EQ(host_.run().disconnect.inst_used, 7u);
  EXPECT_EQ(g_ticks, 2);  // DO WHILE, SELECT, ENDDO, DO WHILE, SELECT, ENDDO, DO WHILE
  EXPECT_EQ(host_.run().last_error, 1210);
  for (const RunSlot& s : host_.shared.slots) EXPECT_EQ(s.owner, kFreeSlot);
  (void)p;
}

TEST_F(ModuleTest, DisconnectRoutineReturnEndsNormally) {
  TestProgram q;
  const int on = q.Add(VerbCode::kOnDisconnect, {}, 2);
  q.Add(VerbCode::kSelect, {}, 4);
  q.Add(VerbCode::kReturn, {}, 5);
  const int end = q.Add(VerbCode::kHandlerEnd);
  q.SetLabel(on, end);
  q.Add(VerbCode::kWait, {}, 8);
  host_.drop_at_end = true;
  EXPECT_EQ(RunProgram(q, "P /Q"), "");
  EXPECT_FALSE(Failed());
  EXPECT_EQ(g_ticks, 1);

  // Without ON DISCONNECT there is no resumable call: the run ends with 1216.
  TestProgram w;
  w.Add(VerbCode::kWait, {}, 3);
  host_.dropped = false;
  EXPECT_EQ(RunProgram(w, "P /Q"), "");
  EXPECT_TRUE(Failed());
  EXPECT_EQ(host_.run().last_error, 1216);
}

}  // namespace
}  // namespace runtime

namespace runtime {
namespace {

TEST_F(ModuleTest, PollingKinds) {
  // DO WHILE .T. / SELECT / ENDDO until SELECT has run 30 times: 89 steps
  // succeed before the one that ends the run.
  auto program = [] {
    TestProgram p;
    const int loop = p.Add(VerbCode::kDoWhile, {Op::Logical(true)}, 1);
    p.Add(VerbCode::kSelect, {}, 2);
    p.Add(VerbCode::kEndDo, {}, 3, loop);
    p.SetLabel(loop, p.Add(VerbCode::kLoopExit));
    return p;
  };
  const struct {
    const char* tail;
    std::uint8_t options;
    int polls;
  } kCases[] = {
      {"P /Q", 0, 8},         // every 10 steps
      {"P /Q /QI:3", 0, 29},  // every 3
      {"P /Q /QT", 0, 8},     // no timer offered: still by count
      {"P /Q", 1, 0},         // by the clock, which stands still here
      {"P /Q /QI:5", 1, 17},  // /QI chooses counting even with the timer
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tail);
    TestProgram p = program();
    g_ticks = 0;
    g_tick_limit = 30;
    host_.polls = 0;
    host_.header.options = c.options;
    EXPECT_EQ(RunProgram(p, c.tail), "");
    EXPECT_EQ(host_.polls, c.polls);
  }
}

TEST_F(ModuleTest, RepetitionsCountAgainstMaxrepsInTheDisconnectRoutine) {
  TestProgram p;
  p.Add(VerbCode::kQuit);
  RunProgram(p, "P /Q");
  runtime::Run& run = host_.run();
  EXPECT_TRUE(CountRepetition(run).ok());  // outside the routine: no count
  EXPECT_EQ(run.disconnect.reps_used, 0u);
  run.disconnect.running = true;
  run.disconnect.max_reps = 2;
  EXPECT_TRUE(CountRepetition(run).ok());
  EXPECT_TRUE(CountRepetition(run).ok());
  EXPECT_EQ(CountRepetition(run).code(), ErrorCode::kMaxRepsUsed);
}

}  // namespace
}  // namespace runtime
