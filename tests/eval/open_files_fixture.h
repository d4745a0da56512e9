// A table, its memo file and an index held open by a work area, for the
// commands that must never write over such a file: the table P (NAME C10,
// BODY memo) with one record "abc" and its index PN, made by a program.
#ifndef TESTS_EVAL_OPEN_FILES_FIXTURE_H_
#define TESTS_EVAL_OPEN_FILES_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

namespace eval_test {

inline constexpr const char* kMakeOpenFilesTable =
    "CREATE STRU\nUSE STRU\nAPPEND BLANK\n"
    "REPLACE FIELD_NAME WITH \"NAME\", FIELD_TYPE WITH \"C\", FIELD_LEN WITH 10\n"
    "APPEND BLANK\nREPLACE FIELD_NAME WITH \"BODY\", FIELD_TYPE WITH \"M\", FIELD_LEN WITH 10\n"
    "USE\nCREATE P FROM STRU\nUSE P EXCLUSIVE\nAPPEND BLANK\nREPLACE NAME WITH \"abc\"\n"
    "INDEX ON NAME TO PN\n";

// `command` (one or more lines) run while P and PN are open: it stops the
// run with 108, ON ERROR takes it and the run goes on, and P, its memo file
// and PN stay byte for byte as they were. `r` runs programs (Run) on a
// test host (host().dos) in which kMakeOpenFilesTable has run.
template <typename Runner>
void ExpectOpenFilesKept(Runner& r, const std::string& command) {
  SCOPED_TRACE(command);
  auto& dos = r.host().dos;
  const auto dbf = dos.HostFile('C', "P.DBF");
  const auto dbt = dos.HostFile('C', "P.DBT");
  const auto ndx = dos.HostFile('C', "PN.NDX");
  ASSERT_TRUE(dbf && dbt && ndx);
  auto o = r.Run("USE P INDEX PN\nx = 1\n" + command + "\n");
  EXPECT_EQ(o.code, 108);
  o = r.Run("ON ERROR DO e\nUSE P INDEX PN\nx = 1\n" + command +
            "\nGO 1\n? NAME\nRETURN\nPROCEDURE e\n?? ERROR()\nRETURN\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "       108\rabc       ");
  EXPECT_EQ(dos.HostFile('C', "P.DBF"), dbf);
  EXPECT_EQ(dos.HostFile('C', "P.DBT"), dbt);
  EXPECT_EQ(dos.HostFile('C', "PN.NDX"), ndx);
}

}  // namespace eval_test

#endif  // TESTS_EVAL_OPEN_FILES_FIXTURE_H_
