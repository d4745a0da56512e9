// The printer ports through the whole module: LPTn reached through the DOS
// gate (here files named LPTn in the current directory of a MemoryDos),
// the bytes of a print job, missing ports and ports another line owns.

#include <gtest/gtest.h>

#include <string>

#include "runtime/module/layers.h"
#include "tests/screen/screen_run.h"

namespace {

class PrinterRun : public ::testing::Test {
 protected:
  std::string Printed(const char* name) {
    auto f = run_.host().dos.HostFile('C', name);
    return f ? *f : std::string("<none>");
  }
  screen_test::ScreenRun run_;
};

TEST_F(PrinterRun, PrintJobBytes) {
  run_.host().dos.PutHostFile('C', "LPT1", "");
  auto o = run_.Run(
      "SET PRINTER TO LPT1\n"
      "SET PRINTER ON\n"
      "? \"AB\"\n"
      "?? \"C\"\n"
      "SET PRINTER OFF\n"
      "EJECT\n"
      "SET DEVICE TO PRINTER\n"
      "@ 2,3 SAY \"X\"\n"
      "@ 1,0 SAY \"Y\"\n"
      "SET DEVICE TO SCREEN\n"
      "? PROW(), PCOL(), GETLPT(1)\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  // ? starts a new line: CR and, on paper, LF; EJECT's form feed sets the
  // position to 0,0; the later row 1 ejects again.
  EXPECT_EQ(Printed("LPT1"), std::string("\r\nABC\f\n\n\r   X\f\nY"));
  EXPECT_NE(o.out.find("1          1 .T."), std::string::npos) << o.out;
}

TEST_F(PrinterRun, PortWithoutMappingDoesNotExist) {
  auto o = run_.Run("? GETLPT(2), WAIT4LPT(2, 5)\nSET PRINTER TO LPT2\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_NE(o.out.find(".F. .F."), std::string::npos) << o.out;
  EXPECT_EQ(o.code, 124);
  EXPECT_EQ(Printed("LPT2"), "<none>");
}

TEST_F(PrinterRun, PortOwnedByAnotherLine) {
  run_.host().dos.PutHostFile('C', "LPT3", "");
  runtime::Layers& layers = runtime::ModuleLayers();
  // Another line holds LPT3 through its own port table.
  screen_test::ScreenRun other;
  other.host().dos.PutHostFile('C', "LPT3", "");
  auto first = other.Run("? GETLPT(3)\n");  // its run ends: the port is free again
  ASSERT_TRUE(first.compiled);
  EXPECT_NE(first.out.find(".T."), std::string::npos) << first.out;
  EXPECT_FALSE(layers.printers.owned(3));

  layers.screen[runtime::kRunSlots].ports.set_line(&other.host().dos);
  ASSERT_TRUE(layers.screen[runtime::kRunSlots].ports.Take(3));
  auto o = run_.Run("? GETLPT(3)\nSET PRINTER TO LPT3\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_NE(o.out.find(".F."), std::string::npos) << o.out;
  EXPECT_EQ(o.code, 124);
  layers.screen[runtime::kRunSlots].ports.Release(3);
  EXPECT_FALSE(layers.printers.owned(3));
}

TEST_F(PrinterRun, FailedWriteIsNotReady) {
  run_.host().dos.PutHostFile('C', "LPT1", "");
  const char* source =
      "SET PRINTER TO LPT1\n"
      "SET PRINTER ON\n"
      "?? \"AB\"\n";
  ASSERT_TRUE(run_.Run(source).compiled);  // compiled, and printed once
  EXPECT_EQ(Printed("LPT1"), "AB");
  // The medium is full: the job's writes fail and the port stops being
  // ready; the run ends with 125 at the first character.
  run_.host().dos.PutHostFile('C', "LPT1", "");
  run_.host().dos.SetCapacity(0);
  run_.host().Run("P /Q");
  EXPECT_NE(run_.host().header.status & NALOOM_STATUS_ERROR, 0);
  EXPECT_EQ(run_.host().run().last_error & 0x0FFF, 125);
  EXPECT_EQ(Printed("LPT1"), "");
}

}  // namespace
