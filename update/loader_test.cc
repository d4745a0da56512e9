// The modification file loader: header and record checks, program lookup
// and size matching, installed-state detection.
#include "update/loader.h"

#include <gtest/gtest.h>

#include "update/test_dos.h"
#include "update/test_mod_file.h"

namespace update {
namespace {

// Runs the loader against modification files built in memory and a fake DOS, then compares
// messages, the program table and the installed flags. Bytes makes target programs whose byte at
// offset i is seed + i, so with seed 0 and offsets below 256 a pair whose old value equals its
// offset matches an unpatched program. Load wires a finder, a console and the loader together for
// one run, and the Session passed in holds the resulting table. The Detection tests at the end
// check the counting rules first on bare byte arrays and then through a whole load.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed = 0) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i);
  return b;
}

struct Loaded {
  std::optional<Fatal> fatal;
  std::string console;
};

// The finder and console live only for this call, while the session outlives it, so a test can
// inspect the table afterwards. The defaults keep the own directory apart from the searched one,
// which shows which of them supplied the file.
Loaded Load(TestDos& dos, Session& s, std::vector<std::string> dirs = {"C:\\"},
            std::string name = "UPDATE.BIN", std::string own = "C:\\OWN\\") {
  StringConsole console;
  FileFinder finder(dos, std::move(dirs));
  Loaded l;
  l.fatal = LoadModFile(s, finder, name, own, console);
  l.console = console.text();
  return l;
}

// Five signature bytes are followed by month, day and year, and each bad date or signature row
// breaks just one of them. A header that is too short gives the "is corrupted" message, whereas a
// complete header with a bad value gives "has been corrupted".
TEST(Loader, HeaderChecks) {
  const struct {
    const char* label;
    std::vector<std::uint8_t> file;
    std::string want;
  } kCases[] = {
      {"month 13", {'U', 'P', 'D', 'C', 'F', 13, 1, 94}, "C:\\UPDATE.BIN has been corrupted!"},
      {"month 0", {'U', 'P', 'D', 'C', 'F', 0, 1, 94}, "C:\\UPDATE.BIN has been corrupted!"},
      {"day 0", {'U', 'P', 'D', 'C', 'F', 1, 0, 94}, "C:\\UPDATE.BIN has been corrupted!"},
      {"day 32", {'U', 'P', 'D', 'C', 'F', 1, 32, 94}, "C:\\UPDATE.BIN has been corrupted!"},
      {"year 100", {'U', 'P', 'D', 'C', 'F', 1, 1, 100}, "C:\\UPDATE.BIN has been corrupted!"},
      {"signature", {'U', 'P', 'D', 'C', 'G', 1, 1, 94}, "C:\\UPDATE.BIN has been corrupted!"},
      {"short header", {'U', 'P', 'D', 'C', 'F', 1, 1}, "C:\\UPDATE.BIN is corrupted!"},
      {"empty file", {}, "C:\\UPDATE.BIN is corrupted!"},
      // A valid header without records finds no program.
      {"no records",
       {'U', 'P', 'D', 'C', 'F', 12, 31, 99},
       "Unable to find any programs for modification!\nPlease check your SKAVPATH variable!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    TestDos dos;
    dos.Put("C:\\UPDATE.BIN", c.file);
    Session s(dos);
    Loaded l = Load(dos, s);
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, c.want);
    EXPECT_EQ(l.fatal->exit_code, 1);
    // The progress text is written before the file is looked for, so it is present whatever fails
    // later.
    EXPECT_EQ(l.console, "Reading Files, one moment ... ");
  }
}

TEST(Loader, IssueDateAndTable) {
  TestDos dos;
  dos.Put("C:\\SKAV\\PROG.EXE", Bytes(100));
  dos.Put("C:\\SKAV\\OTHER.OVL", Bytes(50));
  // The record for MISSING.EXE sits between records that load, so stepping over it must end
  // exactly where the next one begins. The records of PROG.EXE are split by others, which checks
  // that later ones join the existing table entry instead of making a new one.
  dos.Put("C:\\UPDATE.BIN", BuildModFile({{"PROG.EXE", false, 100, "first", {{10, {{10, 1}}}}},
                                          {"MISSING.EXE", false, 7, "gone", {{1, {{1, 2}}}}},
                                          {"PROG.EXE", true, 100, "", {{20, {{20, 9}}}}},
                                          {"OTHER.OVL", false, 50, "", {{5, {{5, 6}, {6, 7}}}}},
                                          {"PROG.EXE", false, 100, "", {{30, {{30, 4}}}}}},
                                         3, 7, 4));
  Session s(dos);
  Loaded l = Load(dos, s, {"C:\\", "C:\\SKAV\\"});
  ASSERT_FALSE(l.fatal.has_value()) << l.fatal->message;
  EXPECT_EQ(s.issue_date(), "03-07-04");
  EXPECT_EQ(s.issue_date_long(), "07-Mar-04");
  ASSERT_EQ(s.programs.size(), 2u);
  const Program& p = s.programs[0];
  EXPECT_EQ(p.name, "PROG.EXE");
  EXPECT_EQ(p.directory, "C:\\SKAV\\");
  EXPECT_EQ(p.size, 100u);
  ASSERT_EQ(p.mod_count(), 2);
  ASSERT_EQ(p.option_count(), 1);
  EXPECT_EQ(p.mods[0].mod_number, 1);
  EXPECT_EQ(p.mods[1].mod_number, 2);
  // The option comes after a mod of the same program but still gets number 1, because options have
  // a count of their own.
  EXPECT_EQ(p.options[0].option_number, 1);
  EXPECT_EQ(p.options[0].mod_number, 0);
  // Record offsets: header 8; record 1 = 17 + 6 (text) + 4 + 1 + 2 + 4 = 34.
  EXPECT_EQ(p.mods[0].record_offset, 8u);
  // The text starts after the 17 fixed bytes, 8 + 17 = 25, and the chunks start after "first" and
  // its closing zero, 25 + 6 = 31.
  EXPECT_EQ(p.mods[0].text_offset, 25u);
  EXPECT_EQ(p.mods[0].chunk_offset, 31u);
  EXPECT_EQ(s.programs[1].name, "OTHER.OVL");
  EXPECT_EQ(dos.open_handles(), 1);  // only the modification file stays open
}

TEST(Loader, SizeMatchingKeepsOnlyTheInstalledVersion) {
  TestDos dos;
  dos.Put("C:\\PROG.EXE", Bytes(200));
  // The first record asks for size 100, but its search puts the real size, 200, in the found
  // cache. The records for 200 then match and those for 100 are skipped, whatever their order.
  dos.Put("C:\\UPDATE.BIN", BuildModFile({{"PROG.EXE", false, 100, "v1", {{10, {{1, 2}}}}},
                                          {"PROG.EXE", false, 200, "v2 a", {{10, {{1, 2}}}}},
                                          {"PROG.EXE", false, 100, "v1 b", {{10, {{1, 2}}}}},
                                          {"PROG.EXE", false, 200, "v2 b", {{150, {{1, 2}}}}}}));
  Session s(dos);
  Loaded l = Load(dos, s);
  ASSERT_FALSE(l.fatal.has_value());
  ASSERT_EQ(s.programs.size(), 1u);
  ASSERT_EQ(s.programs[0].mod_count(), 2);
  EXPECT_EQ(s.programs[0].size, 200u);
  // The v2 records are numbered 1 and 2 (the skipped records take no number).
  EXPECT_EQ(s.programs[0].mods[1].mod_number, 2);
}

TEST(Loader, OtherSizeOnlyIsNotAProgram) {
  TestDos dos;
  // One byte short of the 100 the record asks for, so the name matches and the size alone keeps
  // the program out of the table.
  dos.Put("C:\\PROG.EXE", Bytes(99));
  dos.Put("C:\\UPDATE.BIN", BuildModFile({{"PROG.EXE", false, 100, "", {{10, {{1, 2}}}}}}));
  Session s(dos);
  Loaded l = Load(dos, s);
  ASSERT_TRUE(l.fatal.has_value());
  EXPECT_EQ(l.fatal->message,
            "Unable to find any programs for modification!\nPlease check your SKAVPATH variable!");
}

TEST(Loader, FindsTheModificationFile) {
  auto file = BuildModFile({{"PROG.EXE", false, 10, "", {{1, {{1, 2}}}}}});
  {
    SCOPED_TRACE("in the own directory when in no listed directory");
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(10));
    dos.Put("C:\\OWN\\ALT.BIN", file);
    Session s(dos);
    Loaded l = Load(dos, s, {"C:\\"}, "ALT.BIN");
    ASSERT_FALSE(l.fatal.has_value());
    EXPECT_EQ(s.mod_path, "C:\\OWN\\ALT.BIN");
  }
  {
    SCOPED_TRACE("first listed directory wins");
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(10));
    dos.Put("C:\\B\\UPDATE.BIN", file);
    dos.Put("C:\\A\\UPDATE.BIN", file);
    Session s(dos);
    Loaded l = Load(dos, s, {"C:\\", "C:\\A\\", "C:\\B\\"});
    ASSERT_FALSE(l.fatal.has_value());
    EXPECT_EQ(s.mod_path, "C:\\A\\UPDATE.BIN");
  }
  {
    SCOPED_TRACE("a relative path from the command line");
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(10));
    dos.Put("C:\\SUB\\ALT.BIN", file);
    Session s(dos);
    // The name contains a "\", which the check for names from records would refuse; the loader
    // searches for this one as a user name. Its 11 characters stay within the limit of 12.
    Loaded l = Load(dos, s, {"C:\\"}, "SUB\\ALT.BIN");
    ASSERT_FALSE(l.fatal.has_value());
    EXPECT_EQ(s.mod_path, "C:\\SUB\\ALT.BIN");
  }
  {
    SCOPED_TRACE("nowhere");
    TestDos dos;
    Session s(dos);
    Loaded l = Load(dos, s, {"C:\\"}, "ALT.BIN");
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, "Unable to find ALT.BIN!");
  }
  {
    SCOPED_TRACE("open fails (a hidden file is found too)");
    TestDos dos;
    dos.Put("C:\\UPDATE.BIN", file, platform::attr::kHidden);
    // The search still finds the file and its size, so the failure appears at the open call and
    // the message names the full path.
    dos.failing_open_path = "C:\\UPDATE.BIN";
    Session s(dos);
    Loaded l = Load(dos, s);
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, "Error opening C:\\UPDATE.BIN!");
  }
  {
    SCOPED_TRACE("first read fails");
    TestDos dos;
    dos.Put("C:\\UPDATE.BIN", file);
    // The header is the first thing read, and that failure has its own message with a capital R in
    // "Reading"; failures in record data use a small r.
    dos.failing_read_path = "C:\\UPDATE.BIN";
    Session s(dos);
    Loaded l = Load(dos, s);
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, "Error Reading C:\\UPDATE.BIN!");
  }
  {
    SCOPED_TRACE("a later read fails");
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(10));
    // A description longer than the reader's buffer forces a second read.
    dos.Put("C:\\UPDATE.BIN",
            BuildModFile({{"PROG.EXE", false, 10, std::string(5000, 'x'), {{1, {{1, 2}}}}}}));
    dos.failing_read_path = "C:\\UPDATE.BIN";
    // The first read succeeds and covers the header, so the failure falls in the description text
    // and gives the message for later reads.
    dos.reads_before_failure = 1;
    Session s(dos);
    Loaded l = Load(dos, s);
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, "Error reading C:\\UPDATE.BIN!");
  }
}

// Every prefix of a valid file: the loader either loads the records that
// are whole (a cut at a record boundary) or reports one of the two
// corruption messages, and never reads past the end.
TEST(Loader, EveryTruncationIsReported) {
  // PROG.EXE exists and NONE.EXE does not, so the cuts fall in chunks that are compared as well as
  // in chunks that are only skipped. The last record has two chunks, which adds cuts between
  // chunks.
  std::vector<TestRecord> records = {
      {"PROG.EXE", false, 64, "two\rlines", {{5, {{5, 1}, {6, 2}}}}},
      {"NONE.EXE", false, 9, "x", {{3, {{0, 0}}}}},
      {"PROG.EXE", true, 64, "opt", {{9, {{9, 3}}}, {60, {{60, 4}}}}}};
  auto file = BuildModFile(records);
  // The valid cuts are 8 after the header, then 48, 78 and 117 as the records of 40, 30 and 39
  // bytes are added. The loop stops before the full length, 117.
  std::vector<std::size_t> boundaries = {8};
  for (const auto& r : records) boundaries.push_back(boundaries.back() + BuildRecord(r).size());
  for (std::size_t len = 0; len < file.size(); ++len) {
    SCOPED_TRACE(len);
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(64));
    dos.Put("C:\\UPDATE.BIN", std::vector<std::uint8_t>(
                                  file.begin(), file.begin() + static_cast<std::ptrdiff_t>(len)));
    Session s(dos);
    Loaded l = Load(dos, s);
    bool boundary = std::find(boundaries.begin(), boundaries.end(), len) != boundaries.end();
    // A cut at 48 or 78 leaves at least the first record whole, and that one already puts PROG.EXE
    // in the table, so the load succeeds.
    if (boundary && len > 8) {
      EXPECT_FALSE(l.fatal.has_value()) << l.fatal->message;
      continue;
    }
    ASSERT_TRUE(l.fatal.has_value());
    // Only the header remains here. It is valid in itself, so the complaint is about missing
    // programs and not about corruption.
    if (len == 8) {
      EXPECT_EQ(l.fatal->message.substr(0, 22), "Unable to find any pro");
    } else {
      EXPECT_TRUE(l.fatal->message == "C:\\UPDATE.BIN is corrupted!" ||
                  l.fatal->message == "C:\\UPDATE.BIN has been corrupted!")
          << l.fatal->message;
    }
  }
}

// The program has 64 bytes, so 63 is the last offset allowed. The huge offset is refused by the
// same size check, before it could be converted to a signed seek position. An empty chunk is
// refused although its offset is in range.
TEST(Loader, BadChunksOfALocatedProgram) {
  const struct {
    const char* label;
    TestChunk chunk;
  } kCases[] = {
      {"offset at the size", {64, {{1, 2}}}},
      {"offset past the size", {0xFFFFFFF0u, {{1, 2}}}},
      {"n = 0", {10, {}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(64));
    dos.Put("C:\\UPDATE.BIN", BuildModFile({{"PROG.EXE", false, 64, "", {c.chunk}}}));
    Session s(dos);
    Loaded l = Load(dos, s);
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, "C:\\UPDATE.BIN has been corrupted!");
  }
  {
    SCOPED_TRACE("chunk running past the end of the program");
    TestDos dos;
    dos.Put("C:\\PROG.EXE", Bytes(64));
    // Offset 63 passes the start check, but two bytes are wanted and only one is left. The failure
    // therefore comes from reading the target, and the message names the program instead of the
    // modification file.
    dos.Put("C:\\UPDATE.BIN",
            BuildModFile({{"PROG.EXE", false, 64, "", {{63, {{1, 2}, {3, 4}}}}}}));
    Session s(dos);
    Loaded l = Load(dos, s);
    ASSERT_TRUE(l.fatal.has_value());
    EXPECT_EQ(l.fatal->message, "Error reading PROG.EXE!");
  }
}

TEST(Loader, ProgramTableFull) {
  // One hundred programs just fill the table, and the 101st needs an entry that is no longer
  // there. Both runs also go beyond the 90 names the found cache holds, which must not keep the
  // later programs from being found.
  for (int programs : {100, 101}) {
    SCOPED_TRACE(programs);
    TestDos dos;
    std::vector<TestRecord> records;
    for (int i = 0; i < programs; ++i) {
      std::string name = "P" + std::to_string(i) + ".EXE";
      dos.Put("C:\\" + name, Bytes(8));
      records.push_back({name, false, 8, "", {{1, {{1, 9}}}}});
    }
    dos.Put("C:\\UPDATE.BIN", BuildModFile(records));
    Session s(dos);
    Loaded l = Load(dos, s);
    if (programs == 100) {
      EXPECT_FALSE(l.fatal.has_value());
      EXPECT_EQ(s.programs.size(), 100u);
    } else {
      ASSERT_TRUE(l.fatal.has_value());
      EXPECT_EQ(l.fatal->message, "Program table full!  CONTACT KELMO TECHNICAL SUPPORT!");
    }
  }
}

TEST(Loader, TargetThatCannotBeReadEndsTheRun) {
  TestDos dos;
  dos.Put("C:\\PROG.EXE", Bytes(64));
  dos.Put("C:\\UPDATE.BIN", BuildModFile({{"PROG.EXE", false, 64, "", {{10, {{1, 2}}}}}}));
  // Finding and opening the program still work, so the failure first appears when detection reads
  // the bytes at offset 10. The message has the bare name without its directory.
  dos.failing_read_path = "C:\\PROG.EXE";
  Session s(dos);
  Loaded l = Load(dos, s);
  ASSERT_TRUE(l.fatal.has_value());
  EXPECT_EQ(l.fatal->message, "Error reading PROG.EXE!");
}

// Installed-state rules, one row per case: the target bytes against the
// pairs (old, new).
TEST(Detection, Rules) {
  using P = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  // A tie of new and old is not enough for a mod, as "half and half" shows. In "mismatches beat
  // both", 3 foreign bytes exceed both 1 new and 0 old. The last two rows differ in the mixed
  // rule: 3 new, 2 old and 2 foreign fail because both limits of two are reached, while 2 new, 1
  // old and 2 foreign pass.
  const struct {
    const char* label;
    P pairs;
    std::vector<std::uint8_t> target;
    bool mod_installed;
    bool option_installed;
  } kCases[] = {
      {"all old", {{1, 2}, {3, 4}}, {1, 3}, false, false},
      {"all new", {{1, 2}, {3, 4}}, {2, 4}, true, true},
      {"old equals new", {{5, 5}, {6, 6}}, {5, 6}, true, true},
      {"one foreign byte", {{1, 2}}, {9}, false, false},
      {"new with one foreign", {{1, 2}, {3, 4}, {5, 6}}, {2, 4, 9}, true, false},
      {"half and half", {{1, 2}, {3, 4}}, {2, 3}, false, false},
      {"more new than old", {{1, 2}, {3, 4}, {5, 6}}, {2, 4, 5}, true, false},
      {"mismatches beat both", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {2, 9, 9, 9}, false, false},
      {"two old two foreign",
       {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}},
       {1, 1, 9, 9, 2, 2, 2},
       false,
       false},
      {"one old two foreign",
       {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}},
       {1, 9, 9, 2, 2},
       true,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> pairs;
    // Flattens the pairs into the old, new, old, new order that CountMatches indexes, giving two
    // bytes for each target byte.
    for (auto [o, n] : c.pairs) {
      pairs.push_back(o);
      pairs.push_back(n);
    }
    MatchCounts counts;
    CountMatches(pairs, c.target, counts);
    EXPECT_EQ(ModInstalled(counts), c.mod_installed);
    EXPECT_EQ(OptionInstalled(counts), c.option_installed);
  }
}

// Detection sums over every chunk of a record, and the installed count
// covers mods only.
TEST(Detection, AcrossChunksAndCounts) {
  TestDos dos;
  auto target = Bytes(64);
  // Offset 10 is the only byte that leaves the pattern, so at other offsets a byte still equals
  // its own offset.
  target[10] = 0xAA;  // chunk 1 new
  dos.Put("C:\\PROG.EXE", target);
  // The first mod finds its new value at 10 but the old value 20 at offset 20, a tie of one each.
  // The second mod and the option list the untouched value as the new one, (0x77, 30) and (0x55,
  // 40), so unpatched bytes count as new there.
  dos.Put("C:\\UPDATE.BIN",
          BuildModFile({{"PROG.EXE", false, 64, "", {{10, {{10, 0xAA}}}, {20, {{20, 0xBB}}}}},
                        {"PROG.EXE", false, 64, "", {{10, {{10, 0xAA}}}, {30, {{0x77, 30}}}}},
                        {"PROG.EXE", true, 64, "", {{40, {{0x55, 40}}}}}}));
  Session s(dos);
  Loaded l = Load(dos, s);
  ASSERT_FALSE(l.fatal.has_value());
  const Program& p = s.programs[0];
  EXPECT_FALSE(p.mods[0].installed);  // one new, one old
  EXPECT_TRUE(p.mods[1].installed);   // both new
  EXPECT_TRUE(p.options[0].installed);
  // The second mod alone makes up this count: the first is not installed, and the option is
  // installed but left out.
  EXPECT_EQ(p.installed_count, 1);
}

}  // namespace
}  // namespace update
