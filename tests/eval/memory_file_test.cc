// SAVE TO and RESTORE FROM: the written file byte by byte, the round trip
// with depths and patterns, and bad entries giving the trappable 55.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/eval/eval_harness.h"
#include "tests/eval/open_files_fixture.h"

namespace eval_test {
namespace {

std::string Entry(const std::string& name, unsigned char type, int length_lo, int length_hi,
                  int depth, const std::string& value) {
  std::string e(32, '\0');
  std::memcpy(e.data(), name.data(), name.size());
  e[11] = static_cast<char>(type);
  e[16] = static_cast<char>(length_lo);
  e[17] = static_cast<char>(length_hi);
  e[18] = static_cast<char>(depth);
  return e + value;
}

std::string Double(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

TEST(MemoryFile, WrittenBytes) {
  Harness h;
  const Outcome o = h.Run(
      "PUBLIC pub\npub = 2.5\nname = \"ab\"\nflag = .T.\nDECLARE arr[2]\nDO p\nRETURN\n"
      "PROCEDURE p\ninner = 7\nSAVE TO mf\nRETURN\n");
  ASSERT_EQ(o.code, 0) << o.out;
  const auto file = h.host().dos.HostFile('C', "MF.MEM");
  ASSERT_TRUE(file.has_value());
  // Glossary order; arrays are not written; depth 0 for the public one.
  const std::string want = Entry("PUB", 0xCE, 12, 1, 0, Double(2.5)) +
                           Entry("NAME", 0xC3, 3, 0, 1, std::string("ab\0", 3)) +
                           Entry("FLAG", 0xCC, 1, 0, 1, "\x01") +
                           Entry("INNER", 0xCE, 12, 1, 2, Double(7)) + "\x1A";
  EXPECT_EQ(*file, want);
}

TEST(MemoryFile, PatternsAndRoundTrip) {
  Harness h;
  Outcome o = h.Run(
      "aa = 1\nab = \"x\"\nbb = CTOD(\"06/15/90\")\nSAVE TO m1 ALL LIKE a*\n"
      "SAVE TO m2 ALL EXCEPT a*\nCLEAR MEMORY\nRESTORE FROM m1\n? aa, ab, TYPE(\"bb\")\n"
      "RESTORE FROM m2 ADDITIVE\n? aa, bb\nRESTORE FROM m2\n? TYPE(\"aa\"), bb\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\r         1 x U\r         1 06/15/90\rU 06/15/90");
  o = h.Run("SAVE TO m3 ALL EXCEPT\n");
  EXPECT_NE(o.code, 0);
}

TEST(MemoryFile, BadEntriesGiveTrappable55) {
  const std::string good = Entry("X", 0xCE, 12, 1, 0, Double(1));
  const struct {
    const char* name;
    std::string bytes;
  } kFiles[] = {
      {"lower-case name", Entry("x", 0xCE, 12, 1, 0, Double(1)) + "\x1A"},
      {"no zero in the name", Entry("ABCDEFGHIJK", 0xCE, 12, 1, 0, Double(1)) + "\x1A"},
      {"type without bit 7", Entry("X", 'N', 12, 1, 0, Double(1)) + "\x1A"},
      {"unknown type", Entry("X", 0xC5, 12, 1, 0, Double(1)) + "\x1A"},
      {"date length", Entry("X", 0xC4, 1, 0, 0, Double(2451545)) + "\x1A"},
      {"logical length", Entry("X", 0xCC, 0, 0, 0, "\x01") + "\x1A"},
      {"text length 0", Entry("X", 0xC3, 0, 0, 0, "") + "\x1A"},
      {"text past the end", Entry("X", 0xC3, 200, 0, 0, "ab")},
      {"short header", good + std::string(10, 'A')},
  };
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.name);
    Harness h;
    h.host().dos.PutHostFile('C', "BAD.MEM", f.bytes);
    const Outcome o = h.Run(
        "ON ERROR DO handler\nRESTORE FROM bad\n? \"after\"\nRETURN\n"
        "PROCEDURE handler\n? \"caught\", ERROR()\nRETURN\n");
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out, "\rcaught         55\rafter");
  }
  // Without a trap the run ends with 55.
  Harness h;
  h.host().dos.PutHostFile('C', "BAD.MEM", Entry("x", 0xCE, 12, 1, 0, Double(1)));
  EXPECT_EQ(h.Run("RESTORE FROM bad\n").code, 55);
}

// Memory file names follow the rules of every file a program names: with
// /HP a name outside the program's directory is refused with the notice;
// without it a relative name is taken from the program's directory.
TEST(MemoryFile, NamesFollowTheHomepathRule) {
  const struct {
    const char* program;
    const char* tail;
    int code;
    const char* out;
  } kCases[] = {
      {"x = 1\nSAVE TO SUB\\m\n", "P /Q /HP", 1236,
       "\r\rFile [C:\\SUB\\M.MEM] not in HOMEPATH area."},
      {"RESTORE FROM C:\\SUB\\m\n", "P /Q /HP", 1236,
       "\r\rFile [C:\\SUB\\M.MEM] not in HOMEPATH area."},
      {"x = 1\nSAVE TO m\nRESTORE FROM m\n? x\n", "P /Q /HP", 0, "\r         1"},
      {"x = 1\nSAVE TO SUB\\m\n", "P /Q", 0, ""},  // allowed without /HP
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    Harness h;
    h.host().dos.PutHostDirectory('C', "SUB");
    const Outcome o = h.Run(c.program, c.tail);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
  }
  Harness h;
  h.host().dos.PutHostDirectory('C', "SUB");
  ASSERT_EQ(h.Run("x = 1\nSAVE TO SUB\\m\n").code, 0);
  EXPECT_TRUE(h.host().dos.HostFile('C', "SUB/M.MEM").has_value());
}

// SAVE TO over a file a work area has open (the table, its memo file, an
// index) would put a memory file in its place under the area: it is
// refused with the trappable 108, as COPY TO refuses it, and the file stays
// as it was.
TEST(MemoryFile, SaveToAFileAnAreaHasOpenIsRefused) {
  Harness h;
  const Outcome o = h.Run(kMakeOpenFilesTable);
  ASSERT_TRUE(o.compiled) << o.compile_output;
  ASSERT_EQ(o.code, 0) << o.out;
  for (const char* save : {"SAVE TO P.DBF", "SAVE TO P.DBT", "SAVE TO PN.NDX", "SAVE TO c:\\p.dbf"})
    ExpectOpenFilesKept(h, save);
  // Closed again, the name is free.
  EXPECT_EQ(h.Run("x = 1\nSAVE TO P.DBF\nRESTORE FROM P.DBF\n? x\n").out, "\r         1");
}

}  // namespace
}  // namespace eval_test
