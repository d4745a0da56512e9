// The example programs of examples/, end to end: each compiles with nalo
// without a diagnostic, setup.prg makes their tables, and each program runs
// in nalohost with the keys of a caller. What the caller sees is checked on
// the screen of the fake terminal (80 x 25, as a BBS caller's), and the
// files the programs leave behind byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen/fake_terminal.h"
#include "tests/exec_run.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, std::string_view s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

struct Outcome {
  int rc = -1;
  std::string out;
};

// Runs argv in dir with `input` on standard input; standard output is kept.
Outcome Exec(const fs::path& dir, const std::vector<std::string>& argv, std::string_view input) {
  const fs::path in = dir / "stdin.bin";
  const fs::path out = dir / "stdout.bin";
  WriteFile(in, input);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(open(in.c_str(), O_RDONLY), 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open("/dev/null", O_WRONLY), 2);
    exec_run::ExecArgv(argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(out);
  return o;
}

// The screen after `bytes`, or after the part of them before the first
// `until` when that is given (the screen a caller has in front of him at
// that moment).
runtime::screen::FakeTerminal Screen(std::string_view bytes, std::string_view until = {}) {
  runtime::screen::FakeTerminal term(80, 25);
  if (!until.empty()) {
    const std::size_t at = bytes.find(until);
    EXPECT_NE(at, std::string_view::npos) << "never shown: " << until;
    if (at != std::string_view::npos) bytes = bytes.substr(0, at);
  }
  term.Feed(bytes);
  return term;
}

std::string RowTrimmed(const runtime::screen::FakeTerminal& t, int row) {
  std::string s = t.RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

constexpr const char* kPrograms[] = {"setup", "gbook",   "userdir", "bullets",
                                     "form",  "lowfile", "mailx"};

class Examples : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nalo_examples_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path src = EXAMPLES_DIR;
    for (const char* p : kPrograms)
      fs::copy_file(src / (std::string(p) + ".prg"), dir_ / (std::string(p) + ".prg"));
    fs::copy(src / "data", dir_ / "data");
    fs::copy_file(src / "NALOEMSG.TXT", dir_ / "NALOEMSG.TXT");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compiles examples/<name>.prg; the compile must report nothing.
  void Compile(const std::string& name) {
    const Outcome o = Exec(dir_, {NALO_PATH, name + ".prg"}, "");
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_EQ(o.out.find("]["), std::string::npos) << o.out;  // a diagnostic line
    EXPECT_EQ(o.out.find("Errors reported"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(dir_ / (Upper(name) + ".NAX"))) << o.out;
  }

  Outcome Run(const std::string& name, std::string_view keys) {
    return Exec(dir_, {NALOHOST_PATH, "run", "--name", "JOHN DOE", Upper(name) + ".NAX", "/Q"},
                keys);
  }

  // Compiles and runs setup, then compiles `name`.
  void Prepare(const std::string& name) {
    Compile("setup");
    const Outcome o = Run("setup", "");
    ASSERT_EQ(o.rc, 0) << o.out;
    ASSERT_EQ(o.out, "\rThe example tables are ready.");
    Compile(name);
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  fs::path dir_;
};

TEST_F(Examples, EveryProgramCompilesWithoutDiagnostics) {
  for (const char* p : kPrograms) {
    SCOPED_TRACE(p);
    Compile(p);
  }
}

TEST_F(Examples, GuestBookSignsANewGuestWithAMemoCommentAndKnowsHimNextTime) {
  Prepare("gbook");
  // Name in the GET (upper-cased by its picture), city by ACCEPT, the
  // comment typed in the memo editor and kept with Ctrl-W.
  Outcome o = Run("gbook", "alice\rSpringfield\rNice board!\x17");
  ASSERT_EQ(o.rc, 0) << o.out;
  // The format procedure's form, drawn before the editor takes the screen.
  auto form = Screen(o.out, "\x1b[H\x1b[J\x1b[B");
  EXPECT_EQ(RowTrimmed(form, 1), "  A few words for the others (Ctrl-W keeps them):");
  EXPECT_EQ(RowTrimmed(form, 2), "  memo");
  auto t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 1), "Thank you for signing, ALICE.");
  EXPECT_EQ(RowTrimmed(t, 3), "Guests so far:");
  EXPECT_EQ(RowTrimmed(t, 4), "  ALICE            Springfield");

  o = Run("gbook", "bob\rOslo\rHello\x17");
  ASSERT_EQ(o.rc, 0) << o.out;
  t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 4), "  ALICE            Springfield");  // name order
  EXPECT_EQ(RowTrimmed(t, 5), "  BOB              Oslo");

  // A returning guest is found through the index whatever case he types.
  o = Run("gbook", "Alice\r");
  ASSERT_EQ(o.rc, 0) << o.out;
  t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 5), "  Welcome back, ALICE of Springfield.");
  EXPECT_EQ(RowTrimmed(t, 6), "  You wrote:");
  EXPECT_EQ(RowTrimmed(t, 7), "Nice board!");

  // An empty name leaves at once.
  o = Run("gbook", "\r");
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(o.out.find("Guests so far:"), std::string::npos);
}

TEST_F(Examples, GuestBookEscInTheEditorDropsTheComment) {
  Prepare("gbook");
  // Through a scripted line, so that Esc arrives on its own after the text
  // (as a caller types it) and the editor's question gets its answer.
  WriteFile(dir_ / "esc.keys",
            "keys carol\\rBergen\\rforget this\nwait 5\nkeys \\e\nwait 5\nkeys y\n");
  Outcome o = Exec(
      dir_,
      {NALOHOST_PATH, "lines", "--drive", "C=" + dir_.string(), "1:esc.keys:esc.out:GBOOK.NAX /Q"},
      "");
  ASSERT_EQ(o.rc, 0) << ReadFile(dir_ / "esc.out");
  const std::string out = ReadFile(dir_ / "esc.out");
  EXPECT_EQ(RowTrimmed(Screen(out, "\x1b[H\x1b[J\x1b[?7h\rThank you"), 0), "Abort editing? (Y/N)");
  EXPECT_EQ(RowTrimmed(Screen(out), 1), "Thank you for signing, CAROL.");
  // The guest is in the book, without a comment; the memo file holds only
  // its header block.
  o = Run("gbook", "carol\r");
  ASSERT_EQ(o.rc, 0) << o.out;
  const auto t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 5), "  Welcome back, CAROL of Bergen.");
  EXPECT_EQ(RowTrimmed(t, 6), "  You wrote:");
  EXPECT_EQ(RowTrimmed(t, 7), "");
  EXPECT_EQ(fs::file_size(dir_ / "GBOOK.DBT"), 512u);
}

TEST_F(Examples, UserDirectoryPagesAndSeeksThroughTheIndex) {
  Prepare("userdir");
  // Handles in index order: ARCHER BISHOP CASPER DELTA ECHO FALCON GANDALF
  // HAWK | IRIS ... ORACLE | PHOENIX ... ZORRO (8 a page).
  const struct {
    const char* keys;
    const char* first;  // the first handle on the last page shown
    const char* last;   // and the last one
  } kCases[] = {
      {"Q", "ARCHER", "HAWK"},
      {"NQ", "IRIS", "ORACLE"},
      {"NNQ", "PHOENIX", "ZORRO"},
      {"NNNQ", "PHOENIX", "ZORRO"},  // no page past the end
      {"NPQ", "ARCHER", "HAWK"},
      {"PQ", "ARCHER", "HAWK"},  // none before the first
      {"Fmav\rQ", "MAVERICK", "SPARROW"},
      {"Fmz\rQ", "NOMAD", "UMBRA"},   // not there: the next handle
      {"Fzzz\rQ", "ZORRO", "ZORRO"},  // past the end: the last one
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    const Outcome o = Run("userdir", c.keys);
    ASSERT_EQ(o.rc, 0) << o.out;
    const auto t = Screen(o.out);
    EXPECT_EQ(RowTrimmed(t, 1), "  Members of the board (24)");
    EXPECT_EQ(t.RowText(3).substr(4, 12),
              std::string(c.first) + std::string(12 - std::string_view(c.first).size(), ' '));
    int last_row = 3;
    while (last_row < 10 && t.RowText(last_row + 1).substr(4, 1) != " ") ++last_row;
    EXPECT_EQ(RowTrimmed(t, last_row).substr(4, std::string_view(c.last).size()), c.last);
  }
  const Outcome o = Run("userdir", "Q");
  const auto t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 3), "    ARCHER       Bergen               8 calls");
  EXPECT_EQ(RowTrimmed(t, 13), "  N)ext  P)revious  F)ind  Q)uit: Q");
}

TEST_F(Examples, BulletinReaderTypesTheChosenFile) {
  Prepare("bullets");
  const Outcome o = Run("bullets", "1x7x2xQ");
  ASSERT_EQ(o.rc, 0) << o.out;
  auto t = Screen(o.out, "Press any key");
  EXPECT_EQ(RowTrimmed(t, 1), "Board news");
  EXPECT_EQ(RowTrimmed(t, 3), "The board is open every night from 8 pm.");
  EXPECT_EQ(RowTrimmed(t, 4), "New this month: the guest book and the user directory.");
  // The unknown choice, then the rules.
  const std::size_t second = o.out.find("Press any key") + 1;
  t = Screen(std::string_view(o.out).substr(0, o.out.find("Press any key", second)));
  EXPECT_EQ(RowTrimmed(t, 9), "  There is no bulletin 7.");
  const std::size_t third = o.out.find("Press any key", second) + 1;
  t = Screen(std::string_view(o.out).substr(0, o.out.find("Press any key", third)));
  EXPECT_EQ(RowTrimmed(t, 1), "Board rules");
  EXPECT_EQ(RowTrimmed(t, 5), "3. No more than one hour a day.");
  t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 1), "  Bulletins");
  EXPECT_EQ(RowTrimmed(t, 7), "  Your choice: Q");
}

TEST_F(Examples, FormKeepsPicturesAndRefusesAnAgeOutsideItsRange) {
  Prepare("form");
  const struct {
    const char* age_keys;
    const char* age_shown;
  } kCases[] = {
      {"42\r", "42"},
      {"7\r42\r", "42"},  // 7 is below the range: typed over
      {"5\r13\r", "13"},  // the lowest allowed
      {"120\r", "120"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.age_keys);
    const Outcome o = Run("form", std::string("zorro\r") + c.age_keys + "555x1234567\rn\r");
    ASSERT_EQ(o.rc, 0) << o.out;
    const auto t = Screen(o.out);
    EXPECT_EQ(RowTrimmed(t, 3), "  Handle:         ZORRO");
    EXPECT_EQ(RowTrimmed(t, 5), "  Phone:          555-123-4567");  // the x refused
    EXPECT_EQ(RowTrimmed(t, 8), std::string("  Handle ZORRO, age ") + c.age_shown);
    EXPECT_EQ(RowTrimmed(t, 9), "  Phone  555-123-4567");
    EXPECT_EQ(RowTrimmed(t, 10), "  Newsletter: no");
  }
}

TEST_F(Examples, CallLogWritesReadsAndSearchesWithLowLevelFiles) {
  Prepare("lowfile");
  Outcome o = Run("lowfile", "alice\r");
  ASSERT_EQ(o.rc, 0) << o.out;
  // The whole stream once: each ? starts with the runtime's CR line end.
  EXPECT_EQ(o.out,
            "\rYour handle: alice\rThe call log:\r  1  ALICE called on line 01\r"
            "ZORRO has not called.\rFirst bytes: ALICE called on ");
  auto t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 2), "The call log:");
  EXPECT_EQ(RowTrimmed(t, 3), "  1  ALICE called on line 01");
  EXPECT_EQ(RowTrimmed(t, 4), "ZORRO has not called.");
  EXPECT_EQ(RowTrimmed(t, 5), "First bytes: ALICE called on");

  o = Run("lowfile", "zorro\r");
  ASSERT_EQ(o.rc, 0) << o.out;
  o = Run("lowfile", "bob\r");
  ASSERT_EQ(o.rc, 0) << o.out;
  t = Screen(o.out);
  EXPECT_EQ(RowTrimmed(t, 4), "  2  ZORRO called on line 01");
  EXPECT_EQ(RowTrimmed(t, 5), "  3  BOB called on line 01");
  EXPECT_EQ(RowTrimmed(t, 6), "First call of ZORRO: ZORRO called on line 01");
  EXPECT_EQ(ReadFile(dir_ / "CALLS.LOG"),
            "ALICE called on line 01\r\nZORRO called on line 01\r\nBOB called on line 01\r\n");
}

TEST_F(Examples, MessageExchangeBetweenTwoLines) {
  Prepare("mailx");
  // Line 2 listens; line 1 writes five ticks later. A key at the end ends
  // each line's wait.
  WriteFile(dir_ / "l2.keys", "keys \\r\nwait 3000\nkeys x\n");
  WriteFile(dir_ / "l1.keys", "wait 5\nkeys Hello from one\\r\nwait 3000\nkeys x\n");
  const Outcome o =
      Exec(dir_,
           {NALOHOST_PATH, "lines", "--drive", "C=" + dir_.string(), "--name", "SYSOP",
            "2:l2.keys:l2.out:MAILX.NAX /Q", "1:l1.keys:l1.out:MAILX.NAX /Q"},
           "");
  ASSERT_EQ(o.rc, 0) << o.out;
  const auto one = Screen(ReadFile(dir_ / "l1.out"));
  EXPECT_EQ(RowTrimmed(one, 1), "Your message (Enter to listen): Hello from one");
  EXPECT_EQ(RowTrimmed(one, 2), "Sent to the other lines.");
  EXPECT_EQ(RowTrimmed(one, 4), "No mail came.");  // its own message is not mail
  const auto two = Screen(ReadFile(dir_ / "l2.out"));
  EXPECT_EQ(RowTrimmed(two, 2), "Waiting for mail...");
  EXPECT_EQ(RowTrimmed(two, 3), "Line 1, SYSOP: Hello from one");
}

}  // namespace
