// The patch engine and the description reader.
#include "update/patch.h"

#include <gtest/gtest.h>

#include "update/loader.h"
#include "update/test_dos.h"
#include "update/test_mod_file.h"

namespace update {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// A loaded session over PROG.EXE (64 bytes 0..63) and the given records.
struct World {
  explicit World(const std::vector<TestRecord>& records,
                 std::uint8_t attributes = platform::attr::kArchive) {
    dos.Put("C:\\PROG.EXE", Bytes(64), attributes);
    dos.Put("C:\\UPDATE.BIN", BuildModFile(records));
    FileFinder finder(dos, {"C:\\"});
    StringConsole console;
    auto f = LoadModFile(session, finder, "UPDATE.BIN", "C:\\", console);
    EXPECT_FALSE(f.has_value()) << f->message;
  }
  Program& prog() { return session.programs.at(0); }
  const std::vector<std::uint8_t>& target() { return dos.Data("C:\\PROG.EXE"); }

  TestDos dos;
  Session session{dos};
};

TEST(Patch, InstallAndRemoveRoundTrip) {
  World w({{"PROG.EXE", false, 64, "", {{3, {{3, 0xA3}, {4, 0xA4}}}, {60, {{60, 0xBC}}}}}});
  ModEntry& mod = w.prog().mods[0];
  ASSERT_FALSE(mod.installed);
  auto before = w.target();

  PatchOutcome out = Patch(w.session, w.prog(), mod, true);
  ASSERT_FALSE(out.fatal.has_value());
  EXPECT_EQ(out.result, PatchResult::kDone);
  EXPECT_TRUE(mod.installed);
  auto want = before;
  want[3] = 0xA3;
  want[4] = 0xA4;
  want[60] = 0xBC;
  EXPECT_EQ(w.target(), want);

  // Reloading finds it installed.
  {
    Session again(w.dos);
    FileFinder finder(w.dos, {"C:\\"});
    StringConsole console;
    ASSERT_FALSE(LoadModFile(again, finder, "UPDATE.BIN", "C:\\", console).has_value());
    EXPECT_TRUE(again.programs[0].mods[0].installed);
    EXPECT_EQ(again.programs[0].installed_count, 1);
  }

  out = Patch(w.session, w.prog(), mod, false);
  EXPECT_EQ(out.result, PatchResult::kDone);
  EXPECT_FALSE(mod.installed);
  EXPECT_EQ(w.target(), before);
  EXPECT_EQ(w.dos.open_handles(), 1);
}

TEST(Patch, ReadOnlyTargetIsPatchedAndStaysReadOnly) {
  World w({{"PROG.EXE", false, 64, "", {{7, {{7, 0x77}}}}}},
          platform::attr::kReadOnly | platform::attr::kArchive);
  PatchOutcome out = Patch(w.session, w.prog(), w.prog().mods[0], true);
  EXPECT_EQ(out.result, PatchResult::kDone);
  EXPECT_EQ(w.target()[7], 0x77);
  EXPECT_EQ(w.dos.files["C:\\PROG.EXE"].attributes,
            platform::attr::kReadOnly | platform::attr::kArchive);
}

TEST(Patch, TargetGoneOrLocked) {
  {
    World w({{"PROG.EXE", false, 64, "", {{7, {{7, 0x77}}}}}});
    w.dos.files.erase("C:\\PROG.EXE");
    EXPECT_EQ(Patch(w.session, w.prog(), w.prog().mods[0], true).result,
              PatchResult::kFileNotFound);
    EXPECT_EQ(PatchResultText(1, "PROG.EXE"), "File Not Found (PROG.EXE)");
  }
  {
    World w({{"PROG.EXE", false, 64, "", {{7, {{7, 0x77}}}}}}, platform::attr::kHidden);
    w.dos.failing_write_open_path = "C:\\PROG.EXE";
    EXPECT_EQ(Patch(w.session, w.prog(), w.prog().mods[0], true).result,
              PatchResult::kFileNotFound);
    // The attributes are put back after the failed open.
    EXPECT_EQ(w.dos.files["C:\\PROG.EXE"].attributes, platform::attr::kHidden);
    EXPECT_FALSE(w.prog().mods[0].installed);
  }
}

// Another version of the program put in place after loading (another
// size): the modification is not for it, and nothing is written, even where
// every chunk would fit.
TEST(Patch, ProgramReplacedByAnotherSizeIsNotPatched) {
  World w({{"PROG.EXE", false, 64, "", {{7, {{7, 0x77}}}}}});
  const std::vector<std::uint8_t> other(100, 0x01);
  for (bool install : {true, false}) {
    SCOPED_TRACE(install ? "install" : "remove");
    w.dos.Put("C:\\PROG.EXE", other);
    w.prog().mods[0].installed = !install;
    PatchOutcome out = Patch(w.session, w.prog(), w.prog().mods[0], install);
    EXPECT_FALSE(out.fatal.has_value());
    EXPECT_EQ(out.result, PatchResult::kInvalidProgram);
    EXPECT_EQ(w.target(), other);
    EXPECT_EQ(w.prog().mods[0].installed, !install);
  }
}

// Another version of the program of the same size: not one patched byte
// holds the value the modification expects there (neither the old nor the
// new one), so writing would only damage it. Nothing is written; a file
// where some bytes still match (another modification overlapping this
// one) is patched as before.
TEST(Patch, SameSizeOtherVersionIsNotPatched) {
  // PROG.EXE holds byte i at offset i.
  const struct {
    const char* label;
    std::vector<TestChunk> chunks;
    bool install;
    PatchResult want;
  } kCases[] = {
      {"install, nothing matches",
       {{3, {{0x40, 0x41}, {0x42, 0x43}}}, {9, {{0x50, 0x51}}}},
       true,
       PatchResult::kInvalidProgram},
      {"remove, nothing matches", {{3, {{0x40, 0x41}}}}, false, PatchResult::kInvalidProgram},
      {"install, one old byte matches",
       {{3, {{3, 0x33}, {0x42, 0x43}}}, {9, {{0x50, 0x51}}}},
       true,
       PatchResult::kDone},
      {"install, one new byte already there",
       {{3, {{0x40, 3}, {0x42, 0x43}}}},
       true,
       PatchResult::kDone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    World w({{"PROG.EXE", false, 64, "", c.chunks}});
    ModEntry& mod = w.prog().mods[0];
    mod.installed = !c.install;
    const auto before = w.target();
    PatchOutcome out = Patch(w.session, w.prog(), mod, c.install);
    ASSERT_FALSE(out.fatal.has_value());
    EXPECT_EQ(out.result, c.want);
    if (c.want == PatchResult::kDone) {
      EXPECT_NE(w.target(), before);
      EXPECT_EQ(mod.installed, c.install);
    } else {
      EXPECT_EQ(w.target(), before);
      EXPECT_EQ(mod.installed, !c.install);
    }
  }
}

// Bad chunks found only when patching (the program changed size after
// loading, or the modification file did): nothing is written.
TEST(Patch, BadChunksWriteNothing) {
  const struct {
    const char* label;
    std::vector<std::uint8_t> tail;  // bytes replacing the record's chunks
    PatchResult want;
  } kCases[] = {
      // A first good chunk at 5, then the bad part.
      {"offset past the target",
       {5, 0, 0, 0, 1, 5, 0xF5, 200, 0, 0, 0, 1, 0, 1},
       PatchResult::kInvalidProgram},
      {"run past the end",
       {5, 0, 0, 0, 1, 5, 0xF5, 63, 0, 0, 0, 2, 0, 1, 0, 1},
       PatchResult::kInvalidProgram},
      {"n = 0", {5, 0, 0, 0, 1, 5, 0xF5, 9, 0, 0, 0, 0}, PatchResult::kInvalidUpdate},
      {"n missing", {5, 0, 0, 0, 1, 5, 0xF5, 9, 0, 0, 0}, PatchResult::kInvalidUpdate},
      {"pairs cut", {5, 0, 0, 0, 1, 5, 0xF5, 9, 0, 0, 0, 3, 1, 2}, PatchResult::kInvalidUpdate},
      {"offset cut", {5, 0, 0, 0, 1, 5, 0xF5, 9, 0}, PatchResult::kReadError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    World w({{"PROG.EXE", false, 64, "", {{5, {{5, 0xF5}}}}}});
    // Replace the chunks after loading, as if the file changed.
    auto& file = w.dos.files["C:\\UPDATE.BIN"].data;
    const ModEntry& mod = w.prog().mods[0];
    file.resize(mod.chunk_offset);
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    w.session.reader = std::make_unique<ModReader>(w.dos, w.session.mod_handle,
                                                   static_cast<std::uint32_t>(file.size()));
    auto before = w.target();
    PatchOutcome out = Patch(w.session, w.prog(), w.prog().mods[0], true);
    ASSERT_FALSE(out.fatal.has_value());
    EXPECT_EQ(out.result, c.want);
    EXPECT_EQ(w.target(), before);
    EXPECT_FALSE(w.prog().mods[0].installed);
  }
}

// A write that fails part way puts back what was written before it.
TEST(Patch, FailedWriteLeavesTheTargetAsItWas) {
  const std::vector<TestRecord> records = {
      {"PROG.EXE", false, 64, "", {{1, {{1, 0xE1}}}, {2, {{2, 0xE2}}}, {3, {{3, 0xE3}}}}}};
  for (int good_writes : {0, 1, 2}) {
    SCOPED_TRACE(good_writes);
    World w(records);
    auto before = w.target();
    w.dos.failing_write = w.dos.write_calls + good_writes + 1;
    PatchOutcome out = Patch(w.session, w.prog(), w.prog().mods[0], true);
    ASSERT_FALSE(out.fatal.has_value());
    EXPECT_EQ(out.result, PatchResult::kWriteError);
    EXPECT_FALSE(w.prog().mods[0].installed);
    EXPECT_EQ(w.target(), before);
    EXPECT_EQ(w.dos.files["C:\\PROG.EXE"].attributes, platform::attr::kArchive);
  }
  {
    SCOPED_TRACE("the disk refuses the put-back too");
    World w(records);
    w.dos.failing_write = w.dos.write_calls + 2;
    w.dos.fail_later_writes = true;
    PatchOutcome out = Patch(w.session, w.prog(), w.prog().mods[0], true);
    EXPECT_EQ(out.result, PatchResult::kWriteError);
    EXPECT_FALSE(w.prog().mods[0].installed);
    EXPECT_EQ(w.target()[1], 0xE1);  // reported as a write error, not as done
  }
}

TEST(Patch, ResultTexts) {
  EXPECT_EQ(PatchResultText(0, "X"), "");
  EXPECT_EQ(PatchResultText(2, "X"), "Read Error");
  EXPECT_EQ(PatchResultText(4, "X"), "Invalid Program File");
  EXPECT_EQ(PatchResultText(5, "X"), "Invalid Update File");
  EXPECT_EQ(PatchResultText(9, "X"), "Unknown Error (9)");
}

TEST(Description, Lines) {
  std::string long_line(100, 'L');
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
    int count;
  } kCases[] = {
      {"empty", "", {}, 0},
      {"one line with CR", "abc\r", {"abc"}, 1},
      {"last line without CR", "abc\rdef", {"abc", "def"}, 1},
      {"only a line without CR", "def", {"def"}, 0},
      {"empty lines count", "\r\r", {"", ""}, 2},
      {"line feed belongs to the line", "a\r\nb\r", {"a", "\nb"}, 2},
      {"cut to 80", long_line + "\r", {std::string(80, 'L')}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    World w({{"PROG.EXE", false, 64, c.text, {{1, {{1, 2}}}}}});
    Description d;
    ASSERT_FALSE(ReadDescription(w.session, w.prog().mods[0], d).has_value());
    EXPECT_EQ(d.lines, c.lines);
    EXPECT_EQ(d.line_count, c.count);
  }
}

}  // namespace
}  // namespace update
