// The memo editor in a run: programs compiled with the compiler and run
// with the whole module glue, a table with a memo field on the in-memory
// DOS. READ's own calls into the editor are stood in for by a test verb
// (EJECT here) that does what READ does on a memo GET.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "format/verb_codes.h"
#include "runtime/core/dispatch.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/editor_verbs.h"
#include "tests/editor/editor_fixture.h"
#include "tests/screen/screen_run.h"

namespace {

using screen_test::ScreenRun;

// A table NOTES.DBF: fields TITLE C(8) and BODY M(10), one record whose
// memo names block `block`.
std::string NotesTable(std::uint32_t block) {
  std::string h(32, '\0');
  h[0] = '\x83';
  h[1] = 90;
  h[2] = 6;
  h[3] = 15;
  h[4] = 1;  // one record
  const int header = 32 + 2 * 32 + 1, record = 1 + 8 + 10;
  h[8] = static_cast<char>(header);
  h[10] = static_cast<char>(record);
  auto field = [](std::string name, char type, int len) {
    std::string f(32, '\0');
    f.replace(0, name.size(), name);
    f[11] = type;
    f[16] = static_cast<char>(len);
    return f;
  };
  std::string t = h + field("TITLE", 'C', 8) + field("BODY", 'M', 10) + "\r";
  std::string memo = block == 0 ? std::string(10, ' ') : std::to_string(block);
  memo = std::string(10 - memo.size(), ' ') + memo;
  t += " first   " + memo + "\x1A";
  return t;
}

enum class Action { kEdit, kEditThenEsc, kPrint, kEditWithEditClause };
Action g_action = Action::kEdit;

// Stands in for READ: one memo GET on field 1 (BODY) of area 1.
format::Status ReadStandIn(runtime::Run& run, const runtime::ValueList&) {
  if (g_action == Action::kPrint) {
    runtime::Item item;
    format::Status s = runtime::dataeng::FieldItem(run, 1, 1, item);
    if (!s.ok()) return s;
    return runtime::PrintMemoField(run, 1, static_cast<std::uint32_t>(item.num));
  }
  runtime::BeginReadMemos(run, {});
  auto outcome = runtime::EditMemoGet(run, 1, 1, false, g_action == Action::kEditWithEditClause);
  if (!outcome.ok()) return outcome.status();
  return runtime::EndReadMemos(run, g_action == Action::kEditThenEsc || outcome->exit_key == 27);
}

class EditorRun : public ::testing::Test {
 protected:
  EditorRun() {
    runtime::RegisterVerb(run_.host().dispatch,
                          static_cast<std::uint16_t>(format::VerbCode::kEject), ReadStandIn);
  }
  std::string Memo() { return run_.host().dos.HostFile('C', "NOTES.DBT").value_or("<none>"); }
  // The record of the table (the header's date and reserved bytes are the
  // data engine's to rewrite).
  std::string Record() {
    return run_.host().dos.HostFile('C', "NOTES.DBF").value_or("<none>").substr(97);
  }
  ScreenRun run_;
};

TEST_F(EditorRun, KeptTextGoesToANewBlockAndTheFieldNamesIt) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "old"}}));
  g_action = Action::kEdit;
  const auto o = run_.Run("USE NOTES\nEJECT\n? LASTKEY()", "\x16new \x17");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(Memo(), editor_test::MemoImage(3, {{1, "old"}, {2, "new old"}}));
  EXPECT_EQ(Record(), NotesTable(2).substr(97)) << "the record names block 2";
  const std::string screen = ScreenRun::Screen(o.out);
  EXPECT_NE(screen.find("Edit: BODY"), std::string::npos) << screen;
  EXPECT_EQ(o.out.substr(o.out.size() - 11), "\r        23");
  // The work and hold files are gone with the run.
  EXPECT_FALSE(run_.host().dos.HostFile('C', "NLC$MH00.$$$").has_value());
}

TEST_F(EditorRun, EscAfterCtrlWLeavesTheMemoFileUnchanged) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  const std::string memo = editor_test::MemoImage(2, {{1, "old"}});
  run_.host().dos.PutHostFile('C', "NOTES.DBT", memo);
  g_action = Action::kEditThenEsc;
  const auto o = run_.Run("USE NOTES\nEJECT", "xyz\x17");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(Memo(), memo);
  EXPECT_EQ(Record(), NotesTable(1).substr(97));
}

TEST_F(EditorRun, ReadOnlyTables) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  const std::string memo = editor_test::MemoImage(2, {{1, "old"}});
  run_.host().dos.PutHostFile('C', "NOTES.DBT", memo);
  // A READONLY table makes the editor READONLY: Ctrl-W does not leave.
  g_action = Action::kEdit;
  auto o = run_.Run("USE NOTES READONLY\nEJECT\n? LASTKEY()", "x\x17\x1B");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - 11), "\r        27");
  // With the GET's EDIT clause the text can be kept, but the table refuses
  // it at the end of READ as REPLACE would.
  g_action = Action::kEditWithEditClause;
  o = run_.Run("USE NOTES READONLY\nEJECT", "x\x17");
  EXPECT_EQ(o.code, 1133);
  EXPECT_EQ(Memo(), memo);
}

TEST_F(EditorRun, SettingsAndMemoPrinting) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT",
                              editor_test::MemoImage(2, {{1, "abcdefghijklmnopqrstuvwxyzABCD"}}));
  g_action = Action::kPrint;
  auto o = run_.Run("USE NOTES\nSET MEMOWIDTH TO 20\n?? \"ab\"\nEJECT\n?? \"|\"");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "ababcdefghijklmnopqrst\r  uvwxyzABCD          |");
  o = run_.Run("USE NOTES\nSET MEMOWIDTH TO 0\nEJECT\n?? \"|\"");
  EXPECT_EQ(o.out, "|");
  o = run_.Run("USE NOTES\nSET MEMOWIDTH TO\nEJECT");
  EXPECT_EQ(o.out, "abcdefghijklmnopqrstuvwxyzABCD" + std::string(20, ' '));
  const struct {
    const char* line;
    int code;
  } kCases[] = {
      {"SET MEMOWIDTH TO 255", 0},
      {"SET MEMOWIDTH TO 256", 1085},
      {"SET MEMOWIDTH TO \"x\"", 1063},
      {"SET EDITOR TO READONLY, NOMENU", 0},
      {"SET EDITOR TO", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run_.Run(c.line).code, c.code);
  }
}

// ? of a memo field reads the memo file of the field's own area: an alias
// names another area than the current one.
TEST_F(EditorRun, PrintedMemoComesFromTheAreaOfTheField) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "notes"}}));
  run_.host().dos.PutHostFile('C', "OTHER.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "OTHER.DBT", editor_test::MemoImage(2, {{1, "other"}}));
  const auto o = run_.Run(
      "SET MEMOWIDTH TO 5\nSELECT 1\nUSE NOTES\nSELECT 2\nUSE OTHER\n"
      "?? NOTES->BODY, A->BODY, BODY, B->BODY\nUSE\n?? \"|\", NOTES->BODY");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "notes notes other other| notes");
}

// Continuation lines of a printed memo are indented to the column where it
// began on the device that prints it: with the console off, the printer's
// (whose margin is sent again after each line end) or the alternate file's.
TEST_F(EditorRun, PrintedMemoKeepsItsBlockOnPaperAndInTheAlternateFile) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT",
                              editor_test::MemoImage(2, {{1, "abcdefghijklmnopqrstuvwxyzABCD"}}));
  run_.host().dos.PutHostFile('C', "LPT1", "");
  const auto o = run_.Run(
      "USE NOTES\nSET MEMOWIDTH TO 20\n@ 5,30 SAY \"x\"\n"
      "SET PRINTER TO LPT1\nSET MARGIN TO 4\nSET CONSOLE OFF\nSET PRINTER ON\n"
      "? \"ab\", BODY\nSET PRINTER OFF\n"
      "SET ALTERNATE TO ALT\nSET ALTERNATE ON\n? \"abcd\", BODY\n?? \"|\"\nCLOSE ALTERNATE\n"
      "SET CONSOLE ON\n?? \"cd\", BODY");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(run_.host().dos.HostFile('C', "LPT1").value_or("<none>"),
            "\r\n    ab abcdefghijklmnopqrst\r\n       uvwxyzABCD          ");
  EXPECT_EQ(run_.host().dos.HostFile('C', "ALT.TXT").value_or("<none>"),
            "\r\nabcd abcdefghijklmnopqrst\r\n     uvwxyzABCD          |\x1A");
  // The screen, where the console was off, keeps its own column.
  EXPECT_EQ(o.out.substr(o.out.size() - 79),
            "xcd abcdefghijklmnopqrst\r                                  uvwxyzABCD          ");
}

// ^KW onto a file that is open (here the table being edited) does not
// delete it under its users: the overwrite is refused with the runtime's
// message and editing goes on. A file nobody has open is overwritten.
TEST_F(EditorRun, WriteFileNeverReplacesAnOpenFile) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "old"}}));
  run_.host().dos.PutHostFile('C', "OUT.TXT", "before");
  g_action = Action::kEdit;
  const auto o = run_.Run("USE NOTES\nEJECT\n? LASTKEY(), RECCOUNT(), TITLE",
                          "\x0bWNOTES.DBF\ry \x0bWOUT.TXT\ry\x17");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  // The table is whole; the kept text went to a new block as usual.
  EXPECT_EQ(run_.host().dos.HostFile('C', "NOTES.DBF").value_or("<none>").substr(97),
            NotesTable(2).substr(97));
  EXPECT_EQ(run_.host().dos.HostFile('C', "OUT.TXT").value_or("<none>"), "old\x1A");
  EXPECT_NE(o.out.find("(press SPACE) "), std::string::npos) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - 31), "\r        23          1 first   ");
}

// A run that ends inside a READ (the caller hung up in the editor, after
// the form had stored a change) leaves nothing of that READ to the next
// run on the line: its first READ starts afresh.
TEST_F(EditorRun, ReadCutOffByAHangUpLeavesNothingToTheNextRun) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "old"}}));
  const char* form =
      "USE NOTES\nSET FORMAT TO EDF\nREAD\n"
      "PROCEDURE EDF\n@ 1,1 GET TITLE\n@ 2,1 GET BODY\nRETURN\n";
  const auto cut = run_.Run(form, "x\x18\x1dtyped");
  ASSERT_TRUE(cut.compiled) << cut.compile_output;
  EXPECT_NE(cut.code, 0) << "the keys ran out in the editor";
  const auto o = run_.Run("x = \"ab\"\n@ 1,1 GET x\nREAD\n?? READKEY(), UPDATED()", "\r");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - 14), "        15 .F.");
}

TEST_F(EditorRun, SetEditorOptionsReachTheEditor) {
  run_.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
  run_.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "old"}}));
  g_action = Action::kEdit;
  // READONLY: typing and Ctrl-W do nothing, Esc leaves; the short panel.
  const auto o = run_.Run("SET EDITOR TO READ\nUSE NOTES\nEJECT\n? LASTKEY()", "zz\x17\x1B");
  ASSERT_EQ(o.code, 0) << o.out;
  const std::string screen = ScreenRun::Screen(o.out);
  EXPECT_NE(screen.find("Exit: Esc"), std::string::npos) << screen;
  EXPECT_EQ(Memo(), editor_test::MemoImage(2, {{1, "old"}}));
  EXPECT_EQ(o.out.substr(o.out.size() - 11), "\r        27");
}

// Another program reads what the editor wrote: python3-dbf (the Debian
// package) opens the table and its memo file and returns the texts.
TEST_F(EditorRun, MemoFilesReadCorrectlyInAnotherDbfLibrary) {
  const char* python = "/usr/bin/python3";
  if (std::system("/usr/bin/python3 -c 'import dbf' 2> /dev/null") != 0) {
    GTEST_SKIP() << "python3-dbf is not installed (Debian package python3-dbf)";
  }
  const struct {
    const char* name;
    std::string typed;  // after Ctrl-Y clears the old text
    std::string want;   // as the other library returns it
  } kCases[] = {
      {"short", "Hello", "Hello"},
      // The 0x1A pair straddles a block boundary.
      {"mark at a block end", std::string(511, 'q'), std::string(511, 'q')},
      {"several blocks and lines",
       std::string(700, 'a') + "\r" + std::string(300, 'b'),  // Enter: a line end
       std::string(700, 'a') + "\r\n" + std::string(300, 'b')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScreenRun run;
    runtime::RegisterVerb(run.host().dispatch, static_cast<std::uint16_t>(format::VerbCode::kEject),
                          ReadStandIn);
    run.host().dos.PutHostFile('C', "NOTES.DBF", NotesTable(1));
    run.host().dos.PutHostFile('C', "NOTES.DBT", editor_test::MemoImage(2, {{1, "old"}}));
    g_action = Action::kEdit;
    std::string keys = "\x19\x16" + c.typed + "\x17";
    const auto o = run.Run("USE NOTES\nEJECT\nUSE", keys);
    ASSERT_EQ(o.code, 0) << o.out;
    const auto dir =
        std::filesystem::temp_directory_path() / ("nalo_editor_peer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "notes.dbf", std::ios::binary)
        << run.host().dos.HostFile('C', "NOTES.DBF").value();
    std::ofstream(dir / "notes.dbt", std::ios::binary)
        << run.host().dos.HostFile('C', "NOTES.DBT").value();
    const std::string cmd = std::string(python) +
                            " -c 'import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                            "sys.stdout.write(t[0].body)' " +
                            (dir / "notes.dbf").string() + " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir / "out.txt", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
