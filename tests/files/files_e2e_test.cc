// The low-level file commands through the real programs: compiled with
// nalo, run with nalohost in pipe mode, with the files read and written in
// the program's directory checked byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exec_run.h"

namespace fs = std::filesystem;

namespace {

using exec_run::Exec;
using exec_run::Outcome;
using exec_run::ReadFile;
using exec_run::WriteFile;

// The programs' standard error is read with their output.
const exec_run::ExecOptions kMerged = exec_run::MergedErrors();

class FilesE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nalo_lf_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compiles P.PRG from `lines` and runs it quietly; the program's output.
  Outcome CompileAndRun(const std::vector<std::string>& lines) {
    std::string src;
    for (const std::string& l : lines) src += l + "\r\n";
    WriteFile(dir_ / "P.PRG", src);
    const Outcome c = Exec(dir_, {NALO_PATH, "P.PRG"}, kMerged);
    EXPECT_EQ(c.rc, 0) << c.out;
    // Line starts are compared as CR alone.
    Outcome o = Exec(dir_, {NALOHOST_PATH, "run", "P.NAX", "/Q"}, kMerged);
    for (std::size_t i = 0; (i = o.out.find("\r\n", i)) != std::string::npos;)
      o.out.erase(i + 1, 1);
    return o;
  }
  fs::path dir_;
};

TEST_F(FilesE2e, CopiesATextFileLineByLine) {
  std::string in;
  for (int i = 0; i < 200; ++i)
    in += "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '*') + "\r\n";
  in += "\x1A";
  WriteFile(dir_ / "IN.TXT", in);
  const Outcome o = CompileAndRun({
      "FOPEN r, in.txt, 10, 1024",
      "FCREATE w, out.txt, 13",
      "count = 0",
      "FLREAD r, n, t",
      "DO WHILE n > 0",
      "  FLWRITE w, k, t",
      "  count = count + 1",
      "  FLREAD r, n, t",
      "ENDDO",
      "? count, FERROR(r)",
      "FSEEK r, p, 0, 0",
      "FLFIND r, col, \"ROW 151*\", 1",
      "FLREAD r, n, t",
      "?? \" \" + CRTRIM(t)",
      "FCLOSE",
  });
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(o.out, "\r       200       1001 row 151*");
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), in.substr(0, in.size() - 1));
}

TEST_F(FilesE2e, BlockWritesWithZeroFill) {
  const Outcome o = CompileAndRun({
      "FOPEN b, x, 255, 4",
      "? FBINSERT(b, 1, \"WXYZ\")",
      "FCREATE w, blk.bin, 3",
      "FBWRITE w, n, b, 2, 1000",
      "? n",
      "FSEEK w, p, 0, 2",
      "? p",
      "FCLOSE w",
  });
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(o.out, "\r         5\r      1000\r      1000");
  EXPECT_EQ(ReadFile(dir_ / "BLK.BIN"), "XYZ" + std::string(997, '\0'));
}

// Two lines run the same program at once: line 1 holds its file open while
// it waits for a key and line 2 runs meanwhile. Each line has its own five
// slots and its own window on the file.
TEST_F(FilesE2e, EachLineHasItsOwnFiles) {
  WriteFile(dir_ / "DATA.TXT", "one\r\ntwo\r\n");
  WriteFile(dir_ / "P.PRG",
            "FOPEN a, data.txt, 10\r\nFLREAD a, n, t\r\nWAIT TO k\r\nFLREAD a, n, t\r\n"
            "? a, CRTRIM(t), k\r\n");
  const Outcome c = Exec(dir_, {NALO_PATH, "P.PRG"}, kMerged);
  ASSERT_EQ(c.rc, 0) << c.out;
  WriteFile(dir_ / "k1.txt", "wait 5\nkeys x\n");
  WriteFile(dir_ / "k2.txt", "keys y\n");
  const Outcome o = Exec(dir_,
                         {NALOHOST_PATH, "lines", "--drive", "C=" + dir_.string(),
                          "1:k1.txt:o1.bin:P /Q", "2:k2.txt:o2.bin:P /Q"},
                         kMerged);
  EXPECT_EQ(o.rc, 0) << o.out;
  const std::string prompt = "\rPress any key to continue ... \r";
  EXPECT_EQ(ReadFile(dir_ / "o1.bin"), prompt + "         5 two x");
  EXPECT_EQ(ReadFile(dir_ / "o2.bin"), prompt + "         5 two y");
}

// Two lines log their calls to one file at once, each opening it at the
// end (mode 11), writing a line and closing it, twenty times: the log
// keeps all forty lines (it used to keep one line's twenty, the other's
// written over them).
TEST_F(FilesE2e, TwoLinesLoggingAtOnceKeepEveryLine) {
  WriteFile(dir_ / "CALLS.LOG", "");
  WriteFile(dir_ / "P.PRG",
            "i = 1\r\nDO WHILE i <= 20\r\n  FOPEN h, calls.log, 11\r\n"
            "  FLWRITE h, c, \"line \" + ULINE() + \" call \" + STR(i, 2) + CHR(13) + CHR(10)\r\n"
            "  FCLOSE h\r\n  i = i + 1\r\nENDDO\r\n");
  const Outcome c = Exec(dir_, {NALO_PATH, "P.PRG"}, kMerged);
  ASSERT_EQ(c.rc, 0) << c.out;
  WriteFile(dir_ / "k.txt", "wait 500\n");
  const Outcome o = Exec(dir_,
                         {NALOHOST_PATH, "lines", "--drive", "C=" + dir_.string(),
                          "1:k.txt:o1.bin:P /Q", "2:k.txt:o2.bin:P /Q"},
                         kMerged);
  EXPECT_EQ(o.rc, 0) << o.out;
  std::vector<std::string> got;
  std::istringstream log(ReadFile(dir_ / "CALLS.LOG"));
  for (std::string l; std::getline(log, l);) got.push_back(l);
  std::vector<std::string> want;
  for (const char* line : {"01", "02"}) {
    for (int i = 1; i <= 20; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "line %s call %2d\r", line, i);
      want.push_back(text);
    }
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

}  // namespace
