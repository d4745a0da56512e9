// Data commands of the whole module glue in process (compiled with the
// compiler, run on a memory DOS): CLEAR ALL, and SET FILTER TO FILE, which
// the runtime does not offer.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"

namespace {

using eval_test::Harness;

// A table of one record: NAME C(10) "first", N N(5) 0.
std::string OneRecordTable() {
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 2;
  h[4] = 1;
  h[8] = static_cast<char>(32 + 64 + 1);
  h[10] = 16;
  auto field = [](const char* name, char type, int len) {
    std::string d(32, '\0');
    for (int i = 0; name[i] != 0; ++i) d[static_cast<std::size_t>(i)] = name[i];
    d[11] = type;
    d[16] = static_cast<char>(len);
    return d;
  };
  return h + field("NAME", 'C', 10) + field("N", 'N', 5) + "\r" + " first         0\x1A";
}

TEST(ClearAll, ClosesEveryTableSelectsAreaOneAndReleasesTheVariables) {
  Harness h;
  h.host().dos.PutHostFile('C', "T.DBF", OneRecordTable());
  const auto o = h.Run(
      "PUBLIC p\np = 'kept?'\nx = 5\n"
      "USE T\nREPLACE N WITH 7\nSELECT 3\nUSE T ALIAS OTHER\n"
      "CLEAR ALL\n"
      "? SELECT(), '[' + ALIAS(1) + ALIAS(3) + ']', RECCOUNT(), TYPE('x'), TYPE('p')\n"
      // The table is free again: it opens exclusively, and kept the change.
      "USE T EXCLUSIVE\n? N\n"
      "CLEAR ALL\n? '[' + ALIAS(1) + ']'\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("         1 []          0 U U"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("    7"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\r[]"), std::string::npos) << o.out;
  // The open marks are gone from the header (bytes 12..13 and 30..31).
  const auto t = h.host().dos.HostFile('C', "T.DBF");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->substr(12, 2), std::string(2, '\0'));
  EXPECT_EQ(t->substr(30, 2), std::string(2, '\0'));
}

TEST(ClearAll, TakesNoOperandsAndWorksWithNothingOpen) {
  Harness h;
  auto o = h.Run("x = 1\nCLEAR ALL\n? TYPE('x'), SELECT()\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("U          1"), std::string::npos) << o.out;
}

TEST(SetFilterToFile, IsNotAvailableInTheRuntime) {
  Harness h;
  h.host().dos.PutHostFile('C', "T.DBF", OneRecordTable());
  h.host().dos.PutHostFile('C', "Q.QRY", "N > 0");
  const auto o = h.Run("USE T\nSET FILTER TO FILE Q\n? 'after'\n");
  ASSERT_TRUE(o.compiled) << o.compile_output;
  EXPECT_EQ(o.code, 1077) << o.out;
  EXPECT_EQ(o.out.find("after"), std::string::npos) << o.out;
}

}  // namespace
