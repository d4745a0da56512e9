// Peer tests: text files written by COPY TO read back with the same values
// in Python's csv module, a CSV file written there imports with APPEND FROM,
// and tables made by COPY TO, COPY STRUCTURE, CREATE FROM and STRUCTURE
// EXTENDED read correctly in python3-dbf. A missing peer skips its test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/eval/eval_harness.h"

namespace transfer_test {
namespace {

namespace fs = std::filesystem;
using eval_test::Harness;
using eval_test::Outcome;

const char* kPython = "/usr/bin/python3";

// Gives the command's standard output, or nothing when the pipe cannot be opened or the exit
// status is not zero. Success with no output is still a value, an empty string, so a probe such as
// `import csv` counts as passed.
std::optional<std::string> RunCommand(const std::string& command) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the child and returns its status, so output read before a failure is dropped
  // rather than compared as if complete.
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must hold no
// single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from here with dir_ still empty, and TearDown runs all the same, which is
    // why it tests dir_ before removing anything.
    if (!RunCommand(std::string(kPython) + " -c 'import csv'")) GTEST_SKIP() << "no python3";
    // Process id and test name together keep tests running at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() /
           ("nalo_transfer_peer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Copies a file of the in-memory disk out to the test directory.
  fs::path Out(const char* name) {
    const auto bytes = h_.host().dos.HostFile('C', name);
    EXPECT_TRUE(bytes.has_value()) << name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // script opens it. A missing source file fails the test but still leaves an empty file here.
    std::ofstream(dir_ / name, std::ios::binary) << bytes.value_or("");
    return dir_ / name;
  }
  // `args` goes to the shell as it stands: callers quote the paths and may add plain options after
  // them.
  std::string Python(const std::string& script, const std::string& args) {
    auto out =
        RunCommand(std::string(kPython) + " " + Quote(fs::path(PEER_DIR) / script) + " " + args);
    EXPECT_TRUE(out.has_value()) << script << " " << args;
    return out.value_or("");
  }
  Outcome Run(const std::string& program) {
    Outcome o = h_.Run(program);
    EXPECT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, 0);
    return o;
  }
  Harness h_;
  fs::path dir_;
};

// T: NAME C 12, PRICE N 8 2, BORN D, OK L, NOTES M.
const char kMakeTable[] =
    "CREATE s\nUSE s\n"
    "APPEND BLANK\nREPLACE field_name WITH 'NAME', field_type WITH 'C', field_len WITH 12\n"
    "APPEND BLANK\nREPLACE field_name WITH 'PRICE', field_type WITH 'N', field_len WITH 8, "
    "field_dec WITH 2\n"
    "APPEND BLANK\nREPLACE field_name WITH 'BORN', field_type WITH 'D', field_len WITH 8\n"
    "APPEND BLANK\nREPLACE field_name WITH 'OK', field_type WITH 'L', field_len WITH 1\n"
    "APPEND BLANK\nREPLACE field_name WITH 'NOTES', field_type WITH 'M', field_len WITH 10\n"
    "CREATE t FROM s\n"
    "APPEND BLANK\nREPLACE name WITH 'Smith, J', price WITH 12.5, born WITH CTOD('01/01/60'), "
    "ok WITH .T.\n"
    "APPEND BLANK\nREPLACE name WITH \"O'Hara\", price WITH -0.25\n"
    "APPEND BLANK\nDELETE\n";

// T has five fields but four values come back per line: the memo field NOTES is not written to
// text. The deleted third record is copied too, as a line of blanks.
TEST_F(PeerTest, CsvModuleReadsDelimitedAndSdf) {
  Run(std::string(kMakeTable) + "COPY TO d DELIMITED\nCOPY TO s2 SDF\n");
  EXPECT_EQ(Python("csv_read.py", Quote(Out("D.TXT"))),
            "Smith, J|12.50|19600101|T\n"
            "O'Hara|-0.25||\n"
            "|||\n");  // blank fields are nothing between the commas
  // SDF lines have no separators, so the script is given the widths of NAME, PRICE, BORN and OK to
  // cut them by.
  EXPECT_EQ(Python("csv_read.py", Quote(Out("S2.TXT")) + " sdf 12,8,8,1"),
            "Smith, J|12.50|19600101|T\n"
            "O'Hara|-0.25||\n"
            "|||\n");
}

TEST_F(PeerTest, SpreadsheetCsvImports) {
  // The doubled backslashes pass the escapes on as visible characters, not as real line ends,
  // which would otherwise land inside the shell command.
  for (const char* ending : {"\\r\\n", "\\n"}) {
    SCOPED_TRACE(ending);
    const fs::path csv = dir_ / "IN.TXT";
    Python("csv_write.py", Quote(csv) + " '" + ending + "'");
    // Binary mode keeps the line ends exactly as the script wrote them, since they are what the
    // two passes vary.
    std::ifstream in(csv, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    h_.host().dos.PutHostFile('C', "IN.TXT", text.str());
    // kMakeTable leaves three records in T; ZAP removes them so that GO 1 to GO 3 reach the
    // imported rows.
    const Outcome o = Run(std::string(kMakeTable) +
                          "USE t EXCLUSIVE\nZAP\nAPPEND FROM in DELIMITED\n"
                          "GO 1\n? name, price, DTOS(born), ok\n"
                          "GO 2\n? name, price, DTOS(born), ok\n"
                          "GO 3\n? name, price, DTOS(born), ok\n");
    EXPECT_EQ(o.out,
              "\rWidget, larg         12.5 19991231 .T."
              "\rBolt                  0.25 20000101 .F."
              "\rNut                   0          .T.");
  }
}

TEST_F(PeerTest, Python3DbfReadsCreatedTables) {
  // SetUp probes only for csv, so the dbf module needs a check of its own.
  if (!RunCommand(std::string(kPython) + " -c 'import dbf'")) {
    GTEST_SKIP() << "python3-dbf is not installed";
  }
  Run(std::string(kMakeTable) +
      "COPY TO c\n"
      "COPY TO f FIELDS price, name FOR price > 0\n"
      "COPY STRUCTURE TO e\n"
      "COPY TO x STRUCTURE EXTENDED\n");
  const std::string read = std::string(PROJECT_DIR) + "/tests/data/peer/dbf_read.py";
  auto peer = [&](const char* table) {
    Out(table);
    std::string memo(table);
    // Swaps the three-letter extension, C.DBF to C.DBT. The memo file is copied out only if it
    // exists, because Out fails the test on a missing one.
    memo.replace(memo.size() - 3, 3, "DBT");
    if (h_.host().dos.HostFile('C', memo)) Out(memo.c_str());
    auto out = RunCommand(std::string(kPython) + " " + Quote(read) + " " + Quote(dir_ / table));
    EXPECT_TRUE(out.has_value()) << table;
    return out.value_or("");
  };
  EXPECT_EQ(peer("C.DBF"),
            "False|Smith, J|12.5|1960-01-01|True|\n"
            "False|O'Hara|-0.25|None|False|\n"
            "True||0.0|None|False|\n");
  // Of the prices 12.5, -0.25 and blank only the first is above 0, and the columns follow the
  // FIELDS list, price before name.
  EXPECT_EQ(peer("F.DBF"), "False|12.5|Smith, J\n");
  // No records print nothing; a failed read would also give an empty string, but the lambda's own
  // check reports that.
  EXPECT_EQ(peer("E.DBF"), "");
  EXPECT_EQ(peer("X.DBF"),
            "False|NAME|C|12|0\n"
            "False|PRICE|N|8|2\n"
            "False|BORN|D|8|0\n"
            "False|OK|L|1|0\n"
            "False|NOTES|M|10|0\n");
  // The copy writes values: the blank logical and number of the source
  // become F and 0.00 there.
  EXPECT_EQ(peer("T.DBF"),
            "False|Smith, J|12.5|1960-01-01|True|\n"
            "False|O'Hara|-0.25|None|None|\n"
            "True||None|None|None|\n");
}

}  // namespace
}  // namespace transfer_test
