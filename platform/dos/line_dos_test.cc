// The line gate's environment: the sysop's settings and the asking line's
// NODE, nothing of the host process's own environment.
#include "platform/dos/line_dos.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos_files.h"
#include "platform/dos/memory_dos.h"

namespace platform {
namespace {

TEST(LineDos, EnvironmentIsTheSettingsAndTheAskingLinesNode) {
  ::setenv("NALO_TEST_SECRET", "hunter2", 1);
  MemoryDos inner;
  int line = 3;
  // The lambda holds `line` by reference, so the assignment further down changes the gate's answer
  // without building a new gate.
  LineDos gate(inner, {"Greeting=hello there", "path=C:\\BIN", "PATH=C:\\DOS"}, nullptr,
               [&line] { return line; });
  EXPECT_EQ(gate.GetEnv("GREETING"), "hello there");
  EXPECT_EQ(gate.GetEnv("greeting"), "hello there");
  EXPECT_EQ(gate.GetEnv("PATH"), "C:\\DOS");  // the later setting wins
  EXPECT_EQ(gate.GetEnv("NODE"), "3");
  line = 12;
  EXPECT_EQ(gate.GetEnv("NODE"), "12");
  EXPECT_EQ(gate.GetEnv("NALO_TEST_SECRET"), std::nullopt);
  EXPECT_EQ(gate.GetEnv("HOME"), std::nullopt);
  // Order counts here: names come out upper-cased, the replaced PATH leaves one entry, and NODE is
  // appended last.
  EXPECT_EQ(gate.Environment(),
            (std::vector<std::string>{"GREETING=hello there", "PATH=C:\\DOS", "NODE=12"}));

  // A NODE of the sysop's stands; no line, no NODE.
  LineDos fixed(inner, {"NODE=main"}, nullptr, [] { return 5; });
  EXPECT_EQ(fixed.GetEnv("NODE"), "main");
  // An empty function stands for no line: Environment() then passes -1, and no NODE is added.
  LineDos none(inner, {}, nullptr, {});
  EXPECT_TRUE(none.Environment().empty());
}

TEST(LineDos, SettingsADosEnvironmentCanHold) {
  const struct {
    std::string_view setting;
    bool valid;
  } kCases[] = {
      {"NAME=value with blanks", true},
      {"A=", true},
      {"=x", false},
      {"NO EQUALS", false},
      {"MY VAR=1", false},
      {"X=a\tb", false},
      {"X=line\nbreak", false},
      {"X=\x7f", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(ValidEnvironmentSetting(c.setting), c.valid);
  }
  // "X=" is 2 bytes, so 125 more make 127, the longest setting accepted; 126 more make 128.
  EXPECT_TRUE(ValidEnvironmentSetting("X=" + std::string(125, 'v')));
  EXPECT_FALSE(ValidEnvironmentSetting("X=" + std::string(126, 'v')));
  // The "=" stands at index 32, the highest allowed; a 33-letter name moves it one past.
  EXPECT_TRUE(ValidEnvironmentSetting(std::string(32, 'N') + "=1"));
  EXPECT_FALSE(ValidEnvironmentSetting(std::string(33, 'N') + "=1"));
}

TEST(LineDos, EverythingElseIsTheWrappedGates) {
  MemoryDos inner;
  LineDos gate(inner, {}, nullptr, {});
  auto h = gate.Create("C:\\A.TXT");
  ASSERT_TRUE(h.ok());
  const std::uint8_t bytes[] = {'h', 'i'};
  EXPECT_EQ(*gate.Write(*h, bytes), 2u);
  EXPECT_EQ(gate.Close(*h), DosError::kOk);
  // Read from the wrapped gate, not from `gate`, to show that the bytes written through the
  // wrapper landed there.
  auto back = ReadWholeFile(inner, "C:\\A.TXT");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, "hi");
  // With a null guard the query falls through to the wrapped gate.
  EXPECT_FALSE(gate.IsProtected("C:\\A.TXT"));
}

}  // namespace
}  // namespace platform
