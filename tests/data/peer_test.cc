// Peer tests: files written here must read the same in third-party readers
// (python3-dbf for tables and memo files, XBase::Index of
// libdbd-xbase-perl for indexes), and tables the peer writes must open,
// read and update here. A test whose peer is not installed is skipped with
// a message saying which package is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "runtime/data/ndx_check.h"
#include "tests/data/golden_case.inc"

namespace runtime::data::testing {
namespace {

namespace fs = std::filesystem;

const char* kPython = "/usr/bin/python3";

fs::path PeerDir() {
  // Without NALO_SOURCE_DIR the path is relative, so the tests then find the peer scripts only
  // when run from the top of the source tree.
  const char* src = std::getenv("NALO_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests" / "data" / "peer";
}

// Runs a command; its standard output, or nullopt when it failed.
std::optional<std::string> RunCommand(const std::string& command) {
  // Error output is dropped, so a missing module shows up only as a failed command. The
  // redirection is added at the end and applies to the last command of the string; callers pass a
  // single one.
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The pipe is read to its end before this, so the child can't block on a full pipe. pclose gives
  // the wait status: a nonzero exit, a death by signal or a failed wait all discard the output
  // already read.
  const int rc = pclose(p);
  if (rc != 0) return std::nullopt;
  return out;
}

// Only the exit status matters: a successful import prints nothing, and an empty string still
// counts as a value.
bool HavePythonDbf() { return RunCommand(std::string(kPython) + " -c 'import dbf'").has_value(); }
bool HaveXbase() { return RunCommand("perl -MXBase::Index -e 1").has_value(); }

// The quotes keep a path with spaces one shell word; the path itself must hold no single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running in parallel out of each other's
    // directories. Process ids come round again, so a leftover directory is removed first.
    dir_ = fs::temp_directory_path() /
           ("nalo_peer_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& name, const std::vector<std::uint8_t>& b) {
    // The stream closes when the method returns, so the file is complete before a peer command is
    // started on it.
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A file that can't be opened reads as an empty string, not as an error.
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(PeerTest, TablesWrittenHereReadTheSameInThePeer) {
  if (!HavePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed (Debian package python3-dbf)";
  // The character after "record " is the deletion mark. The rows cover a negative number, a number
  // without decimals, a blank date, "Y" for true, an empty memo, and a memo of 511 characters,
  // which ends right at the edge of a 512-byte memo block.
  CaseFiles files = BuildCase(
      "table\n"
      "field NAME C 10 0\nfield AMOUNT N 8 2\nfield BORN D 8 0\nfield OK L 1 0\nfield NOTES M 10 "
      "0\n"
      "record  |Smith|42.50|19600101|T|Likes long walks\n"
      "record *|Jones|-3.00|19991231|F|\n"
      "record  |Adams|7|        |Y|two lines\n"
      "record  |Baker|1.00|20260102|T|" +
      std::string(511, 'x') + "\n");
  ASSERT_EQ(files.error, "");
  Put("t.dbf", files.table);
  // The script is given the table's path only, so the memo file must lie beside it under the same
  // base name.
  Put("t.dbt", files.memo);
  auto out = RunCommand(std::string(kPython) + " " + Quote(PeerDir() / "dbf_read.py") + " " +
                        Quote(dir_ / "t.dbf"));
  ASSERT_TRUE(out.has_value()) << "the peer could not read the table";
  EXPECT_EQ(*out,
            "False|Smith|42.5|1960-01-01|True|Likes long walks\n"
            "True|Jones|-3.0|1999-12-31|False|\n"
            "False|Adams|7.0|None|True|two lines\n"
            "False|Baker|1.0|2026-01-02|True|" +
                std::string(511, 'x') + "\n");
}

TEST_F(PeerTest, TablesWrittenByThePeerOpenReadAndUpdateHere) {
  if (!HavePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed (Debian package python3-dbf)";
  ASSERT_TRUE(
      RunCommand(std::string(kPython) + " " + Quote(PeerDir() / "dbf_write.py") + " " + Quote(dir_))
          .has_value());
  platform::MemoryDos dos;
  // The update works on these copies in memory; the peer's files on disk stay as they were until
  // Put replaces them below.
  dos.PutHostFile('C', "P.DBF", Get("p.dbf"));
  dos.PutHostFile('C', "P.DBT", Get("p.dbt"));
  auto th = dos.Open("C:\\P.DBF", platform::Access::kReadWrite);
  auto mh = dos.Open("C:\\P.DBT", platform::Access::kReadWrite);
  ASSERT_TRUE(th.ok() && mh.ok());
  auto table = DbfTable::Open(dos, *th);
  ASSERT_TRUE(table.ok()) << table.status().number();
  auto memo = MemoFile::Open(dos, *mh);
  ASSERT_TRUE(memo.ok());
  ASSERT_EQ(table->record_count(), 3u);
  ASSERT_EQ(table->field_count(), 6);
  EXPECT_EQ(table->header().last_update.year >= 2000, true);  // the peer writes year - 1900 too
  // One buffer serves all reads and writes. It includes the deletion mark at rec[0], ahead of the
  // fields.
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(table->record_length()));
  std::vector<std::string> seen;
  for (std::uint32_t r = 1; r <= 3; ++r) {
    ASSERT_TRUE(table->ReadRecord(r, rec).ok());
    std::string line = rec[0] == '*' ? "*" : " ";
    for (const FieldInfo& f : table->fields()) {
      std::string_view text = FieldBytes(rec, f);
      if (f.type == 'M') {
        // Bert has no memo, and his row expects empty text after the last bar, so a memo field
        // without a block must read as ok and empty.
        auto t = memo->ReadText(ReadMemoBlock(text));
        ASSERT_TRUE(t.ok());
        line += "|" + t->substr(0, 12);
      } else if (f.type == 'N') {
        // Two decimals whatever the field declares, so a quantity of 3 appears as 3.00.
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", ReadNumber(text));
        line += std::string("|") + b;
      } else if (f.type == 'L') {
        line += ReadLogical(text) ? "|T" : "|F";
      } else {
        // Character and date fields both come here; a blank date trims to nothing, which gives the
        // "||" in Bert's row.
        std::string s(text);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        line += "|" + s;
      }
    }
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{" |Anna|3.00|12.75|19710530|T|first memo",
                                            "*|Bert|-12.00|0.50||F|",
                                            " |Cleo|999999.00|123456.89|20260102|T|long long lo"}));

  // Update: change record 1's name and memo, append a record with a memo.
  ASSERT_TRUE(table->ReadRecord(1, rec).ok());
  // Record 1 was read again because the loop left record 3 in the buffer; otherwise Cleo's other
  // fields would be written over Anna's.
  PutCharField(rec, table->field(0), "Anna Maria");
  // The text goes in first because the record needs the block number it returns.
  auto block = memo->AppendText("changed here");
  ASSERT_TRUE(block.ok());
  PutMemoBlock(rec, table->field(5), *block);
  ASSERT_TRUE(table->WriteRecord(1, rec).ok());
  // The new record is number 4, after the peer's three. All six fields are set before it is
  // written, so none of Anna's values can remain from the shared buffer.
  ASSERT_TRUE(table->AppendBlank(rec).ok());
  PutCharField(rec, table->field(0), "Dora");
  PutNumericText(rec, table->field(1), "5");
  PutNumericText(rec, table->field(2), "9.99");
  PutDateField(rec, table->field(3), "20000229");
  PutLogicalField(rec, table->field(4), false);
  block = memo->AppendText("appended here");
  ASSERT_TRUE(block.ok());
  PutMemoBlock(rec, table->field(5), *block);
  ASSERT_TRUE(table->WriteRecord(4, rec).ok());
  // This must precede taking the file's bytes, so that the peer gets the header as it stands after
  // the append.
  ASSERT_TRUE(table->FlushHeader(DbfDate{2026, 1, 3}).ok());
  auto newtable = dos.HostFile('C', "P.DBF");
  auto newmemo = dos.HostFile('C', "P.DBT");
  ASSERT_TRUE(newtable && newmemo);
  Put("p.dbf", std::vector<std::uint8_t>(newtable->begin(), newtable->end()));
  Put("p.dbt", std::vector<std::uint8_t>(newmemo->begin(), newmemo->end()));
  auto out = RunCommand(std::string(kPython) + " " + Quote(PeerDir() / "dbf_read.py") + " " +
                        Quote(dir_ / "p.dbf"));
  ASSERT_TRUE(out.has_value()) << "the peer could not read the updated table";
  std::istringstream lines(*out);
  std::vector<std::string> got;
  // Sixty characters cut Cleo's long memo after "long long long l"; the other rows are shorter and
  // stay whole.
  for (std::string l; std::getline(lines, l);) got.push_back(l.substr(0, 60));
  EXPECT_EQ(
      got, (std::vector<std::string>{"False|Anna Maria|3|12.75|1971-05-30|True|changed here",
                                     "True|Bert|-12|0.5|None|False|",
                                     "False|Cleo|999999|123456.89|2026-01-02|True|long long long l",
                                     "False|Dora|5|9.99|2000-02-29|False|appended here"}));
}

// The peer walks each index from first to last and must see the keys and
// record numbers of this runtime's own walk, for character, numeric and
// date keys, after insertions and removals.
TEST_F(PeerTest, IndexesWalkTheSameInThePeer) {
  if (!HaveXbase())
    GTEST_SKIP() << "XBase::Index is not installed (Debian package libdbd-xbase-perl)";
  // Date keys use the numeric header because they are stored as day numbers.
  const struct {
    const char* kind;
    const char* header;
  } kKinds[] = {{"char", "index char 12"}, {"numeric", "index numeric"}, {"date", "index numeric"}};
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.kind);
    // The fixed seed gives each kind the same draws on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::string input = std::string(k.header) + "\n";
    std::vector<std::string> keys;
    for (int i = 0; i < 400; ++i) {
      std::string key;
      // 400 draws from 300 values must repeat at least 100 times, so the order of records under
      // equal keys is tested too.
      const unsigned v = static_cast<unsigned>(rng() % 300);
      if (std::string(k.kind) == "char") {
        key = "N" + std::to_string(v * 7);
      } else if (std::string(k.kind) == "numeric") {
        // Runs from -300 to 447.5 in steps of 2.5, so negative keys and zero (v = 120) are within
        // reach.
        key = std::to_string(static_cast<double>(v) * 2.5 - 300.0);
      } else {
        key = std::to_string(2440000 + v * 11);  // Julian day numbers
      }
      keys.push_back(key);
      input += "+" + key + "\n";
    }
    // Every third insertion is taken out again, 134 in all, leaving 266 entries. The record number
    // is i + 1, since insertions count from 1, and it is needed to pick one entry among equal
    // keys.
    for (int i = 0; i < 400; i += 3)
      input += "-" + keys[static_cast<std::size_t>(i)] + " " + std::to_string(i + 1) + "\n";
    CaseFiles files = BuildCase(input);
    ASSERT_EQ(files.error, "");
    // The index must pass this runtime's own check first, because its entries are the expected
    // values below.
    IndexCheck check = CheckIndexFile(files.index);
    ASSERT_TRUE(check.status.ok()) << check.problem;
    Put("k.ndx", files.index);
    auto out = RunCommand("perl " + Quote(PeerDir() / "ndx_walk.pl") + " " + Quote(dir_ / "k.ndx"));
    ASSERT_TRUE(out.has_value()) << "the peer could not read the index";
    std::istringstream lines(*out);
    std::size_t i = 0;
    for (std::string l; std::getline(lines, l); ++i) {
      // Stops before reading past the entries when the peer lists too many; too few are caught by
      // the count after the loop.
      ASSERT_LT(i, check.entries.size());
      // The last bar is the separator, so a bar within a key would do no harm.
      const auto bar = l.rfind('|');
      ASSERT_NE(bar, std::string::npos);
      const IndexEntry& e = check.entries[i];
      EXPECT_EQ(std::stoul(l.substr(bar + 1)), e.record) << "entry " << i;
      if (std::string(k.kind) == "char") {
        // Padding is trimmed on both sides, so it doesn't matter whether the peer keeps the blanks
        // that fill the key to 12 characters.
        std::string want = e.key;
        while (!want.empty() && want.back() == ' ') want.pop_back();
        std::string have = l.substr(0, bar);
        while (!have.empty() && have.back() == ' ') have.pop_back();
        EXPECT_EQ(have, want) << "entry " << i;
      } else {
        // The entry holds the key's raw bytes while the peer prints text, so both are turned into
        // doubles and compared by value.
        const double want = NumericKeyValue(reinterpret_cast<const std::uint8_t*>(e.key.data()));
        EXPECT_DOUBLE_EQ(std::stod(l.substr(0, bar)), want) << "entry " << i;
      }
    }
    EXPECT_EQ(i, check.entries.size());
  }
}

}  // namespace
}  // namespace runtime::data::testing
