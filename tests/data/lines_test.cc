// Two lines of the host's scripted mode on one table: a record lock held by
// one line is seen by the other, WAIT4RLOCK waits until it is released, and
// the change the first line wrote is what the second line reads and adds to.
#include <gtest/gtest.h>

#include "tests/lines_run.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/data/key_of_record.h"
#include "runtime/data/ndx_check.h"

namespace {

namespace fs = std::filesystem;

using lines_run::EndsWithCode;
using lines_run::OneRecordTable;
using lines_run::ReadFile;
using lines_run::WriteFile;

// Scripted lines in a directory of this suite's own.
class LinesRun : public lines_run::LinesRun {
 public:
  LinesRun() : lines_run::LinesRun("nalo_data_lines_") {}
};

// The index file `ndx` of the run's directory is sound and holds every
// record of T.DBF once, under its `field`.
void ExpectIndexMatchesTable(const LinesRun& r, const char* ndx_file, const char* field) {
  const std::string table = ReadFile(r.dir() / "T.DBF");
  const std::string ndx = ReadFile(r.dir() / ndx_file);
  const auto check = runtime::data::CheckIndexFile(
      std::span(reinterpret_cast<const std::uint8_t*>(ndx.data()), ndx.size()));
  ASSERT_TRUE(check.status.ok()) << check.problem;
  auto want = runtime::data::KeysOfTable(
      std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()), check.header,
      field);
  ASSERT_TRUE(want.has_value());
  EXPECT_EQ(runtime::data::CompareWithRecords(check, *want), "");
}

TEST(DataLines, ExclusiveOpensConflict) {
  LinesRun r;
  // Line 1 holds the table exclusively until its key; line 2 tries meanwhile.
  auto t =
      r.Run({"USE T EXCLUSIVE\n? \"held\"\nWAIT \"\"\nUSE\n", "WAIT \"\"\nUSE T\n? \"opened\"\n"},
            {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[0], "\rheld\r");
  EXPECT_TRUE(EndsWithCode(t[1], 108)) << t[1];
  // The other way round: open shared on line 1, EXCLUSIVE on line 2 fails.
  t = r.Run({"USE T\nWAIT \"\"\n", "WAIT \"\"\nUSE T EXCLUSIVE\n"},
            {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_TRUE(EndsWithCode(t[1], 108)) << t[1];
}

TEST(DataLines, FileLockBlocksTheOtherLinesWrite) {
  LinesRun r;
  auto t = r.Run({"USE T\n? FLOCK()\nWAIT \"\"\n",
                  "USE T\nWAIT \"\"\n? FLOCK(), RLOCK()\nREPLACE N WITH 5\n? \"written\"\n"},
                 {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[0], "\r.T.\r");
  EXPECT_TRUE(t[1].rfind("\r\r.F. .F.", 0) == 0) << t[1];
  EXPECT_TRUE(EndsWithCode(t[1], 108)) << t[1];
  EXPECT_EQ(t[1].find("written"), std::string::npos);
  // Taken by ON ERROR, the refused write leaves the area open with the
  // change dropped: the record reads as the file has it.
  t = r.Run({"USE T\n? FLOCK()\nWAIT \"\"\n",
             "ON ERROR ? ERROR()\nUSE T\nWAIT \"\"\nREPLACE N WITH 5\nSKIP 0\n? N, RECNO()\n"},
            {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[1], "\r\r       108\r         0          1");
  // The record is as it was.
  EXPECT_EQ(ReadFile(r.dir() / "T.DBF").substr(97, 16), " first         0");
}

TEST(DataLines, MailboxRulesAndNewmailOnce) {
  LinesRun r;
  auto t = r.Run({"USE T MAILBOX\n? NEWMAIL(), MAILBOX()\nWAIT \"\"\n? NEWMAIL(), N\n? NEWMAIL()\n",
                  "WAIT \"\"\nUSE T MAILBOX\nREPLACE N WITH 7\nUSE\n? \"sent\"\n"},
                 {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[0], "\r.F. .T.\r\r.T.          7\r.F.");
  EXPECT_EQ(t[1], "\r\rsent");
  // The MAILBOX write waits in the buffers until a close: a line that opens
  // the table meanwhile reads the record from a line that stands on it,
  // and the file has it after the last close.
  t = r.Run({"USE T MAILBOX\nREPLACE N WITH 8\nWAIT \"\"\n", "WAIT \"\"\nUSE T MAILBOX\n? N\n"},
            {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[1], "\r\r         8");
  EXPECT_EQ(ReadFile(r.dir() / "T.DBF").substr(97, 16), " first         8");
  // A plain open of a MAILBOX table, and a MAILBOX table of two records.
  t = r.Run({"USE T MAILBOX\nWAIT \"\"\n", "WAIT \"\"\nUSE T\n"},
            {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_TRUE(EndsWithCode(t[1], 1132)) << t[1];
  t = r.Run({"USE T\nAPPEND BLANK\nUSE T MAILBOX\n"}, {""});
  EXPECT_TRUE(EndsWithCode(t[0], 1130)) << t[0];
}

// JOURNAL writes the mail record through at once, where MAILBOX alone keeps
// it in the buffers until the close: another line reading the file's bytes
// while the writer still has it open sees the new record only with JOURNAL
// (asked by any of the openers).
TEST(DataLines, JournalWritesTheMailThroughAtOnce) {
  LinesRun r;
  const std::string reader =
      "WAIT \"\"\nFOPEN f, \"T.DBF\", 0, 114\nFBREAD f, n\n? n, FBEXTRACT(f, 98, 16)\n";
  const struct {
    const char* writer;
    const char* other;
    const char* file;
  } kCases[] = {
      {"USE T MAILBOX JOURNAL\n", "", " changed       4"},
      {"USE T MAILBOX\n", "", " first         0"},
      {"USE T MAILBOX\n", "USE T MAILBOX JOURNAL\nWAIT \"\"\n", " changed       4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.writer) + c.other);
    WriteFile(r.dir() / "T.DBF", OneRecordTable());
    auto t = r.Run(
        {std::string(c.writer) + "WAIT \"\"\nREPLACE NAME WITH \"changed\", N WITH 4\nWAIT \"\"\n",
         reader, std::string(c.other) + "WAIT \"\"\n"},
        {"wait 10\nkeys x\nwait 100\nkeys x\n", "wait 50\nkeys y\n", "wait 200\nkeys z\n"});
    EXPECT_EQ(t[1], std::string("\r\r       114 ") + c.file) << t[1];
    // Both ways the file has the record once the writer has closed it.
    EXPECT_EQ(ReadFile(r.dir() / "T.DBF").substr(97, 16), " changed       4");
  }
}

TEST(DataLines, BothLinesShareTheMarksAndTheyGoAtTheLastClose) {
  LinesRun r;
  const std::string before = ReadFile(r.dir() / "T.DBF");
  // An old stamp, so that any write that moved it would show.
  fs::last_write_time(r.dir() / "T.DBF",
                      fs::last_write_time(r.dir() / "T.DBF") - std::chrono::hours(24 * 400));
  const auto stamp_before = fs::last_write_time(r.dir() / "T.DBF");
  auto t = r.Run({"USE T\nWAIT \"\"\nUSE\n? \"closed\"\n", "USE T\nWAIT \"\"\nUSE\n"},
                 {"wait 10\nkeys x\n", "wait 20\nkeys y\n"});
  EXPECT_EQ(t[0], "\r\rclosed");
  const std::string after = ReadFile(r.dir() / "T.DBF");
  EXPECT_EQ(after, before);  // marks cleared, nothing else touched
  // DOS times have two-second steps: the stamp set back is the one before,
  // within that step.
  const auto moved = fs::last_write_time(r.dir() / "T.DBF") - stamp_before;
  EXPECT_LT(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(moved)).count(), 2);
}

TEST(DataLines, AChangeIsSeenByTheOtherLineAtItsNextInstruction) {
  LinesRun r;
  r.Run({"USE T\nAPPEND BLANK\n"}, {""});
  // Line 2 has read record 1 (and with it, ahead, record 2) before line 1
  // changes both; it sees record 1 new in its buffer and record 2 new when
  // it gets there. Line 1's append reaches line 2's count.
  auto t =
      r.Run({"USE T\nWAIT \"\"\nREPLACE N WITH 5\nGO 2\nREPLACE N WITH 6\n"
             "APPEND BLANK\nREPLACE N WITH 7\nWAIT \"\"\n",
             "USE T\n? N, RECCOUNT()\nWAIT \"\"\n? N, RECCOUNT()\nGO 2\n? N\nGO BOTTOM\n? N\n"},
            {"wait 10\nkeys x\nwait 50\nkeys y\n", "wait 30\nkeys z\n"});
  EXPECT_EQ(t[1], "\r         0          2\r\r         5          3\r         6\r         7");
}

TEST(DataLines, UsingMapsAndTheUsingBoxVariable) {
  LinesRun r;
  // Lines 1 and 2 (line numbers as given to the host) have T open; the
  // maps mark both, ISSHARE tells line 2 that another line uses it, and
  // USING_BOX follows its type at USE and at close.
  auto t = r.Run({"USING_BOX = 0\nUSE T\n? USING_BOX\nWAIT \"\"\n",
                  "USING_BOX = \"\"\nWAIT \"\"\nUSE T\n? SUBSTR(USING(), 1, 4), ISSHARE(USING())\n"
                  "? SUBSTR(USING_BOX, 1, 4)\nflag = .F.\nUSING_BOX = flag\nUSE\n? USING_BOX\n"},
                 {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
  EXPECT_EQ(t[0], "\r         1\r");
  EXPECT_EQ(t[1], "\r\r.XX. .T.\r.XX.\r.F.");
}

// A REPLACE of a key field that another line's lock refuses changes
// neither the record nor its index: both still say "first".
TEST(DataLines, ARefusedReplaceLeavesTheIndexAsTheTable) {
  LinesRun r;
  r.Run({"USE T EXCLUSIVE\nINDEX ON NAME TO TN\n"}, {""});
  for (const char* lock : {"RLOCK()", "FLOCK()"}) {
    SCOPED_TRACE(lock);
    auto t = r.Run({std::string("USE T INDEX TN\n? ") + lock + "\nWAIT \"\"\n",
                    "ON ERROR ? ERROR()\nUSE T INDEX TN\nWAIT \"\"\n"
                    "REPLACE NAME WITH \"aaa\"\n? NAME\nSEEK \"aaa\"\n? FOUND()\n"
                    "GO TOP\n? RECNO(), NAME\n"},
                   {"wait 50\nkeys x\n", "wait 5\nkeys y\n"});
    const int code = std::string(lock) == "RLOCK()" ? 109 : 108;
    EXPECT_EQ(t[1], "\r\r       " + std::to_string(code) + "\rfirst     \r.F.\r         1 first     ")
        << t[1];
    ExpectIndexMatchesTable(r, "TN.NDX", "NAME");
  }
}

TEST(DataLines, IndexChangesOfOneLineAreWalkedByTheOther) {
  LinesRun r;
  r.Run({"USE T EXCLUSIVE\nREPLACE NAME WITH \"m\"\nINDEX ON NAME TO TN\n"}, {""});
  // Line 2 stands on "m" in index order while line 1 adds keys before and
  // after it (page splits included) and changes "m" itself; line 2's next
  // steps walk the index as it is now.
  auto t = r.Run(
      {"USE T INDEX TN\nWAIT \"\"\ni = 1\nDO WHILE i <= 40\n  APPEND BLANK\n"
       "  REPLACE NAME WITH CHR(96 + MOD(i * 7, 26)) + STR(i, 2), N WITH i\n  i = i + 1\nENDDO\n"
       "GO 1\nREPLACE NAME WITH \"zz\"\nWAIT \"\"\n",
       "USE T INDEX TN\n? NAME\nWAIT \"\"\nSKIP\n? NAME, N\nSEEK \"g 1\"\n? FOUND(), N\n"
       "GO TOP\nc = 0\nprev = \"\"\nbad = 0\nDO WHILE .NOT. EOF()\n"
       "  IF NAME < prev\n    bad = bad + 1\n  ENDIF\n  prev = NAME\n  c = c + 1\n  SKIP\nENDDO\n"
       "? c, bad, prev\n"},
      {"wait 10\nkeys x\nwait 90\nkeys y\n", "wait 50\nkeys z\n"});
  // After "zz" (record 1, moved to the end) there is nothing: SKIP from it
  // reaches EOF, where N reads 0.
  EXPECT_EQ(
      t[1],
      "\rm         \r\r                    0\r.T.          1\r        41          0 zz        ")
      << t[1];
}

// Line 2 stands on a record whose expression key line 1 then changes: the
// key line 2 saved when it got there is the old one. Its next REPLACE (of
// any field) takes the key the index holds now, and its next SKIP goes on
// from the record's new place, as with a field key.
TEST(DataLines, AnExpressionKeyChangedByAnotherLineIsTheOneReplaced) {
  LinesRun r;
  r.Run({"USE T EXCLUSIVE\nAPPEND BLANK\nREPLACE NAME WITH \"m\"\nAPPEND BLANK\n"
         "REPLACE NAME WITH \"t\"\nINDEX ON UPPER(NAME) TO TU\n"},
        {""});
  for (const char* change : {"REPLACE N WITH 5\n", "REPLACE NAME WITH \"b\"\n"}) {
    SCOPED_TRACE(change);
    auto t = r.Run({"USE T INDEX TU\nWAIT \"\"\nGO 1\nREPLACE NAME WITH \"zz\"\nWAIT \"\"\n",
                    std::string("USE T INDEX TU\nGO 1\nWAIT \"\"\n") + change +
                        "? NAME\nSKIP\n? EOF()\nGO TOP\n? NAME\n"},
                   {"wait 10\nkeys x\nwait 100\nkeys y\n", "wait 50\nkeys z\n"});
    const bool key = std::string(change).find("NAME") != std::string::npos;
    // "zz" is last in the order: nothing after it. "b" is first.
    EXPECT_EQ(t[1], key ? "\r\rb         \r.F.\rb         " : "\r\rzz        \r.T.\rm         ")
        << t[1];
    const std::string ndx = ReadFile(r.dir() / "TU.NDX");
    const auto check = runtime::data::CheckIndexFile(
        std::span(reinterpret_cast<const std::uint8_t*>(ndx.data()), ndx.size()));
    ASSERT_TRUE(check.status.ok()) << check.problem;
    ASSERT_EQ(check.entries.size(), 3u);
    EXPECT_EQ(check.entries[key ? 0 : 2].key, key ? "B         " : "ZZ        ");
    EXPECT_EQ(check.entries[key ? 0 : 2].record, 1u);
  }
}

TEST(DataLines, WaitsGiveUpAfterTheirCountOrSucceedWhenFreed) {
  LinesRun r;
  // Line 1 holds the file lock until its key at tick 1000. Line 2's
  // WAIT4RLOCK(2) gives up after its four waits; WAIT4FLOCK(0) waits until
  // line 1 lets go.
  auto t = r.Run({"USE T\n? FLOCK()\nWAIT \"\"\nUNLOCK\nWAIT \"\"\n",
                  "USE T\n? WAIT4RLOCK(2)\n? WAIT4FLOCK(0)\n"},
                 {"wait 1000\nkeys x\nwait 3000\nkeys y\n", "wait 5000\nkeys z\n"});
  EXPECT_EQ(t[1], "\r.F.\r.T.");
  // WAIT4MAIL: line 2 waits until line 1 writes the mailbox record.
  t = r.Run({"USE T MAILBOX\nWAIT \"\"\nREPLACE N WITH 9\nWAIT \"\"\n",
             "USE T MAILBOX\n? WAIT4MAIL(0), N\n"},
            {"wait 300\nkeys x\nwait 3000\nkeys y\n", "wait 5000\nkeys z\n"});
  EXPECT_EQ(t[1], "\r.T.          9");
}

TEST(DataLines, LockedIncrementsOnFourLinesLoseNoUpdate) {
  LinesRun r;
  r.Run({"USE T EXCLUSIVE\nINDEX ON NAME TO TN\nINDEX ON N TO TV\n"}, {""});
  // Each line adds 1 to record 1 fifty times under its record lock, and
  // appends a record of its own now and then; the lines switch in their
  // service calls (polls and lock waits) wherever those fall.
  const std::string prog =
      "USE T INDEX TN, TV\n"
      "i = 1\n"
      "DO WHILE i <= 50\n"
      "  GO 1\n"
      "  IF WAIT4RLOCK(0)\n"
      "    REPLACE N WITH N + 1\n"
      "    UNLOCK\n"
      "  ENDIF\n"
      "  IF MOD(i, 10) = 0\n"
      "    APPEND BLANK\n"
      "    REPLACE NAME WITH \"x\" + STR(i, 3)\n"
      "  ENDIF\n"
      "  i = i + 1\n"
      "ENDDO\n"
      "SEEK \"first\"\n"
      "? FOUND()\n";
  auto t = r.Run({prog, prog, prog, prog}, {"wait 100000\nkeys x\n", "wait 100000\nkeys x\n",
                                            "wait 100000\nkeys x\n", "wait 100000\nkeys x\n"});
  for (const std::string& one : t) EXPECT_EQ(one, "\r.T.");
  const std::string table = ReadFile(r.dir() / "T.DBF");
  ASSERT_EQ(table.size(), 97u + 21 * 16 + 1);
  EXPECT_EQ(table.substr(97, 16), " first       200");
  // The lines really took turns: the first appends are of different lines.
  std::string names;
  for (int rec = 2; rec <= 5; ++rec) names += table.substr(97 + 16 * (rec - 1) + 1, 4) + "|";
  EXPECT_EQ(names, "x 10|x 10|x 10|x 10|") << names;
  // Both indexes hold every record once, in order, after the four lines'
  // changes.
  for (const auto& [file, field] : {std::pair{"TN.NDX", "NAME"}, std::pair{"TV.NDX", "N"}}) {
    SCOPED_TRACE(file);
    ExpectIndexMatchesTable(r, file, field);
  }
}

TEST(DataLines, RecordLockSeenAndWaitedFor) {
  const fs::path dir =
      fs::temp_directory_path() / ("nalo_data_lines_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / "T.DBF", OneRecordTable());
  WriteFile(dir / "A.PRG",
            "USE T\r\n? RLOCK()\r\nWAIT \"\"\r\nREPLACE N WITH N + 1\r\nUNLOCK\r\n"
            "? \"a done\"\r\nWAIT \"\"\r\n");
  WriteFile(dir / "B.PRG",
            "USE T\r\n? RLOCK()\r\n? WAIT4RLOCK(0)\r\nREPLACE N WITH N + 10\r\n? N\r\n"
            "UNLOCK\r\nAPPEND BLANK\r\n? RECCOUNT()\r\n");
  // Line 1 holds the lock until its key at tick 5; line 2's key comes much
  // later, so only the unlock can end its wait.
  WriteFile(dir / "ka.txt", "wait 5\nkeys x\nwait 20\nkeys y\n");
  WriteFile(dir / "kb.txt", "wait 200\nkeys z\n");
  for (const char* p : {"A.PRG", "B.PRG"}) {
    const std::string cmd =
        std::string("cd ") + dir.string() + " && " + NALO_PATH + " " + p + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << p;
  }
  const std::string cmd = std::string("cd ") + dir.string() + " && " + NALOHOST_PATH +
                          " lines --drive C=" + dir.string() +
                          " '1:ka.txt:oa.bin:A /Q' '2:kb.txt:ob.bin:B /Q'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "oa.bin"), "\r.T.\r\ra done\r");
  EXPECT_EQ(ReadFile(dir / "ob.bin"), "\r.F.\r.T.\r        11\r         2");
  const std::string t = ReadFile(dir / "T.DBF");
  ASSERT_EQ(t.size(), 97u + 2 * 16 + 1);
  EXPECT_EQ(t.substr(97, 16), " first        11");
  EXPECT_EQ(static_cast<int>(t[4]), 2);
  // Both runs ended with the table open: the ends of the runs cleared the marks.
  EXPECT_EQ(t.substr(12, 2), std::string(2, '\0'));
  EXPECT_EQ(t.substr(30, 2), std::string(2, '\0'));
  fs::remove_all(dir);
}

}  // namespace
