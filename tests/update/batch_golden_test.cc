// The batch modes and the command line, end to end on the in-memory DOS:
// console output and report files compared whole with golden files, and
// the patched programs compared byte by byte.
#include <gtest/gtest.h>

#include "tests/update/golden.h"
#include "tests/update/world.h"
#include "update/batch.h"

namespace update_tests {
namespace {

using update::TestDos;

// BBS.EXE with every mod installed (the option left alone).
std::vector<std::uint8_t> BbsAllMods(std::vector<std::uint8_t> b) {
  // Starts from an image in which mod 1 is already in, so its bytes at 10 and 11 are not set here.
  // The option's byte at 100 is left out on purpose: ALL must not touch it, and the whole-file
  // comparison would show it.
  b[40] = 0x41;
  b[150] = 0xB0;
  b[151] = 0xB1;
  b[199] = 0xB2;
  return b;
}

// Runs ALL twice in one world. The second run meets programs that are already patched, so it must
// leave BBS.EXE as it is and add its part to the end of the same REP.TXT. The different case of
// the arguments shows that mode and file name are both taken in capitals.
TEST(Batch, AllTwiceAppendsTheReport) {
  World w;
  EXPECT_EQ(w.Run({"all", "rep.txt"}), 0);
  ExpectGolden("all_twice", "console1.txt", w.console.text());
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE"), BbsAllMods(w.bbs));
  auto mail = w.mail;
  mail[60] = 0x61;
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\MAIL.OVL"), mail);
  // MAIL.OVL is read-only at the start, so patching has to lift that attribute and put it back;
  // the archive bit marks the changed file.
  EXPECT_EQ(w.dos.files["C:\\SKAV\\PROGS\\MAIL.OVL"].attributes,
            platform::attr::kReadOnly | platform::attr::kArchive);

  w.dos.clock.minute = 6;
  EXPECT_EQ(w.Run({"ALL", "REP.TXT"}), 0);
  ExpectGolden("all_twice", "console2.txt", w.console.text());
  ExpectGolden("all_twice", "REP.TXT", w.dos.Text("C:\\SKAV\\REP.TXT"));
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE"), BbsAllMods(w.bbs));
}

// Counting the files is enough here: the programs are patched in place, so a stray report or
// leftover work file would raise the count.
TEST(Batch, AllWithoutReportWritesNoFile) {
  World w;
  auto files_before = w.dos.files.size();
  EXPECT_EQ(w.Run({"ALL"}), 0);
  EXPECT_EQ(w.dos.files.size(), files_before);
}

TEST(Batch, RemoveAfterAll) {
  World w;
  // An ASSERT, because without installed mods the removal below would prove nothing.
  ASSERT_EQ(w.Run({"ALL"}), 0);
  EXPECT_EQ(w.Run({"REMOVE", "REM.TXT"}), 0);
  ExpectGolden("remove", "console.txt", w.console.text());
  ExpectGolden("remove", "REM.TXT", w.dos.Text("C:\\SKAV\\REM.TXT"));
  // Every mod holds its old bytes again, mod 1 (installed before) included.
  auto want = w.bbs;
  // w.bbs holds mod 1's new bytes, so the expected image differs from it at 10 and 11. The bytes
  // ALL wrote at 40, 150, 151 and 199 must be back at their values in w.bbs.
  want[10] = 30;
  want[11] = 33;
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE"), want);
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\MAIL.OVL"), w.mail);
}

TEST(Batch, StatusReplacesItsReport) {
  World w;
  // The old file is filled with 5000 bytes of x, so appending to it, or writing over its start
  // without cutting it off, would leave some of them for the golden comparison to find.
  w.dos.Put("C:\\SKAV\\STAT.TXT", std::vector<std::uint8_t>(5000, 'x'));
  EXPECT_EQ(w.Run({"STATUS", "STAT.TXT"}), 0);
  ExpectGolden("status", "console.txt", w.console.text());
  std::string first = w.dos.Text("C:\\SKAV\\STAT.TXT");
  ExpectGolden("status", "STAT.TXT", first);
  // The clock has not moved and STATUS changes no program, so a second run must give the same
  // text, not two copies of it.
  EXPECT_EQ(w.Run({"STATUS", "STAT.TXT"}), 0);
  EXPECT_EQ(w.dos.Text("C:\\SKAV\\STAT.TXT"), first);
}

TEST(Batch, FailedPatchIsPrintedAndEndsWithCode2) {
  World w;
  w.dos.files["C:\\SKAV\\PROGS\\BBS.EXE"].data[199] = 0;  // keeps the size; mod 3 still loads
  // Makes opening MAIL.OVL for writing fail. The program can still be read while the mods are
  // loaded, so the failure comes when its mod is applied.
  w.dos.failing_write_open_path = "C:\\SKAV\\PROGS\\MAIL.OVL";
  EXPECT_EQ(w.Run({"ALL", "R.TXT"}), update::kExitPatchFailed);
  const std::string& out = w.console.text();
  EXPECT_NE(out.find("Applying Field Modification 1 to program MAIL.OVL ...\n"
                     "  File Not Found (MAIL.OVL)!\n"),
            std::string::npos)
      << out;
  // A failed mod does not stop the run: the closing line is still printed, and the failure shows
  // in the exit code.
  EXPECT_NE(out.find("\nAll software has been brought up to date.\n"), std::string::npos);
  // The failed mod is neither in the report nor counted there.
  std::string report = w.dos.Text("C:\\SKAV\\R.TXT");
  EXPECT_EQ(report.find("MAIL.OVL"), std::string::npos);
  // Three mods were waiting: 2 and 3 of BBS.EXE and 1 of MAIL.OVL. The last one failed, which
  // leaves 2. Report lines end in CR LF, console lines in LF.
  EXPECT_NE(report.find("\r\n2 field modifications installed.\r\n"), std::string::npos);
}

TEST(Batch, ReportWriteFailureEndsTheRun) {
  World w;
  w.dos.failing_write = 1;  // the first write: the report's header
  EXPECT_EQ(w.Run({"ALL", "REP.TXT"}), 1);
  const std::string& out = w.console.text();
  // rfind takes the last mod announced, and the comparison runs to the end of the output. Mod 2 is
  // the first one to install, as mod 1 is in already, so this shows that the run stopped there and
  // went on to no other mod.
  EXPECT_EQ(out.substr(out.rfind("Applying Field")),
            "Applying Field Modification 2 to program BBS.EXE ...\n"
            "I/O error 19 writing REP.TXT!\n");
}

TEST(Batch, ReportThatCannotBeCreated) {
  World w;
  w.dos.Put("C:\\SKAV\\RO.TXT", {}, platform::attr::kReadOnly);
  auto bbs = w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE");
  // The three modes can share one world because a refused run must leave the programs as they
  // were; the check at the end of the loop holds them to it.
  for (const char* mode : {"ALL", "REMOVE", "STATUS"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(w.Run({mode, "RO.TXT"}), 1);
    std::string out = w.console.text();
    // 25 is the length of the message with its line end, so it must be the last thing printed.
    EXPECT_EQ(out.substr(out.size() - 25), "Unable to create RO.TXT!\n");
    EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE"), bbs);  // nothing patched
  }
}

// A report named like a program to be patched or like the modification
// file would be written into it (ALL and REMOVE append, STATUS replaces):
// the run is refused before anything is written.
TEST(Batch, ReportNamedLikeAProgramOrTheModificationFileIsRefused) {
  // The names are given in lower case, relative and with a full path, since the check has to
  // recognise the file behind the name. The message repeats the name as typed, in capitals, and
  // does not complete the path.
  const struct {
    const char* mode;
    const char* name;
    const char* message;
  } kCases[] = {
      {"ALL", "progs\\bbs.exe", "PROGS\\BBS.EXE is a program to be modified, not a report file!\n"},
      {"REMOVE", "C:\\SKAV\\PROGS\\MAIL.OVL",
       "C:\\SKAV\\PROGS\\MAIL.OVL is a program to be modified, not a report file!\n"},
      {"STATUS", "update.bin", "UPDATE.BIN is the modification file, not a report file!\n"},
      {"ALL", "UPDATE.BIN", "UPDATE.BIN is the modification file, not a report file!\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.name);
    // A new world for each case, so that damage done in one cannot hide or cause a failure in the
    // next.
    World w;
    const auto bbs = w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE");
    const auto mail = w.dos.Data("C:\\SKAV\\PROGS\\MAIL.OVL");
    const auto mods = w.dos.Data("C:\\SKAV\\UPDATE.BIN");
    EXPECT_EQ(w.Run({c.mode, c.name}), 1);
    const std::string& out = w.console.text();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE"), bbs);
    EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\MAIL.OVL"), mail);
    EXPECT_EQ(w.dos.Data("C:\\SKAV\\UPDATE.BIN"), mods);
  }
}

// The tests below that compare the whole console text put this in front of the expected message.
const char kBanner[] =
    "UPDATE 1.3 - SKAV Field Modification Utility\n"
    "Copyright (C) Kelmo Technical Services.  All rights reserved.\n"
    "\n";

TEST(CommandLine, UsageForms) {
  World w;
  ASSERT_EQ(w.Run({"/?"}), 0);
  ExpectGolden("usage", "console.txt", w.console.text());
  const std::string usage = w.console.text();
  // Help is recognised with either switch sign, in any case, with blanks around it and after other
  // words. An unknown mode such as INSTALL gives the same text, and so does /U: without a name,
  // which is kept as a plain word.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"-?"},
                                                                             {" /help "},
                                                                             {"-Help"},
                                                                             {"help"},
                                                                             {"INSTALL"},
                                                                             {"ALL", "R.TXT", "/?"},
                                                                             {"install", "x"},
                                                                             {"/U:"}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(w.Run(args), 0);
    EXPECT_EQ(w.console.text(), usage);
  }
  // Help wins over the ALL before it: the run ends before the report is created.
  EXPECT_FALSE(w.dos.Exists("C:\\SKAV\\R.TXT"));
}

TEST(CommandLine, StatusWithoutReportName) {
  World w;
  auto bbs = w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE");
  EXPECT_EQ(w.Run({"STATUS"}), 0);
  EXPECT_EQ(w.console.text(), std::string(kBanner) +
                                  "Missing report file name on command line!\n"
                                  "\n"
                                  "Enter \"UPDATE /?\" for help.\n");
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE"), bbs);
}

TEST(CommandLine, OldDosAndRemote) {
  {
    World w;
    w.dos.version = {2, 11};
    EXPECT_EQ(w.Run({"ALL"}), 0);
    EXPECT_EQ(w.console.text(),
              std::string(kBanner) +
                  "Sorry, you must be running under DOS 3.0 or higher to use this program!\n");
  }
  {
    World w;
    w.remote = true;
    // The remote check is for the full-screen mode, hence no arguments. It must come before the
    // first key is read, which keys_read() confirms.
    EXPECT_EQ(w.Run({}), 0);
    EXPECT_EQ(w.console.text(),
              std::string(kBanner) +
                  "Sorry, but you cannot run this program in full screen mode remotely!\n");
    EXPECT_EQ(w.screen.keys_read(), 0);
  }
}

// Checks the parser alone. A name without an extension gets .BIN, and the result is cut to 12
// characters: ABCDEFGHIJ becomes ABCDEFGHIJ.BIN and then ABCDEFGHIJ.B. Words are put in capitals
// and no more than two are kept, so "extra" is dropped.
TEST(CommandLine, Arguments) {
  const struct {
    std::vector<std::string> args;
    std::string mod_name;
    bool monochrome;
    std::vector<std::string> words;
  } kCases[] = {
      {{}, "UPDATE.BIN", false, {}},
      {{"/u:alt"}, "ALT.BIN", false, {}},
      {{"/u:alt.dat"}, "ALT.DAT", false, {}},
      {{"-U:x", "all"}, "X.BIN", false, {"ALL"}},
      {{"/U:ABCDEFGHIJKLMNOP"}, "ABCDEFGHIJKL", false, {}},
      {{"/U:ABCDEFGHIJ"}, "ABCDEFGHIJ.B", false, {}},
      {{"/b"}, "UPDATE.BIN", true, {}},
      {{" -B ", "status", "r.txt", "extra"}, "UPDATE.BIN", true, {"STATUS", "R.TXT"}},
      {{"/U:"}, "UPDATE.BIN", false, {"/U:"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    update::Settings s = update::ParseArguments(c.args);
    EXPECT_EQ(s.mod_name, c.mod_name);
    EXPECT_EQ(s.monochrome, c.monochrome);
    EXPECT_EQ(s.words, c.words);
    EXPECT_FALSE(s.help);
  }
}

TEST(CommandLine, AlternateModificationFile) {
  World w;
  // Copies the file before the original is erased, so the same mods are there under the other name
  // alone.
  w.dos.files["C:\\SKAV\\ALT.BIN"] = w.dos.files["C:\\SKAV\\UPDATE.BIN"];
  w.dos.files.erase("C:\\SKAV\\UPDATE.BIN");
  EXPECT_EQ(w.Run({"ALL"}), 1);
  EXPECT_EQ(w.console.text(),
            std::string(kBanner) + "Reading Files, one moment ... Unable to find UPDATE.BIN!\n");
  // The switch stands before the mode, so this also shows that it is not counted as the first
  // word.
  EXPECT_EQ(w.Run({"/u:alt", "STATUS", "S.TXT"}), 0);
  EXPECT_TRUE(w.dos.Exists("C:\\SKAV\\S.TXT"));
}

}  // namespace
}  // namespace update_tests
