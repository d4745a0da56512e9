// Fuzz target: a damaged table and memo file pair under a small fixed
// program, through the whole module on a memory DOS. The program opens the
// table, walks it (GO, SKIP), reads every field (memo texts included) by
// its name from FIELD(), appends a blank record, replaces every field of it
// and of the first record by type (a memo is read: REPLACE cannot set it),
// deletes, recalls, copies the table with its memo texts to a second table
// and appends them back from it, and empties the table;
// ON ERROR lets it go on past each failing command. The run must end within
// its step budget, by its end or an error code; never a crash.
//
// Input: a 2-byte little-endian length n, then n bytes of the table file
// (fewer when the input is shorter), then the memo file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/test_host.h"
#include "runtime/module/module.h"
#include "tests/robustness/compiled_program.h"

namespace {

// The program, compiled once. Fields are named by FIELD() and read and
// set through macros; TYPE() of each name first adds the name to the
// glossary area, and the area becoming current again (SELECT 2, SELECT 1)
// marks the new names as its fields.
const std::vector<std::uint8_t>& Program() {
  static const std::vector<std::uint8_t> nax = [] {
    const std::string source =
        "ON ERROR ? \"error\", ERROR()\r\n"
        "USE T\r\n"
        "? RECCOUNT(), RECSIZE(), FCOUNT(), LUPDATE()\r\n"
        "i = 1\r\n"
        "DO WHILE i <= FCOUNT() .AND. i <= 12\r\n"
        "  f = FIELD(i)\r\n"
        "  t = TYPE(f)\r\n"
        "  i = i + 1\r\n"
        "ENDDO\r\n"
        "SELECT 2\r\n"
        "SELECT 1\r\n"
        "GO TOP\r\n"
        "n = 0\r\n"
        "DO WHILE .NOT. EOF() .AND. n < 12\r\n"
        "  i = 1\r\n"
        "  DO WHILE i <= FCOUNT() .AND. i <= 12\r\n"
        "    f = FIELD(i)\r\n"
        "    t = TYPE(f)\r\n"
        "    ? f, t, DELETED(), RECNO()\r\n"
        "    IF t <> \"U\"\r\n"
        "      ? &f\r\n"
        "    ENDIF\r\n"
        "    i = i + 1\r\n"
        "  ENDDO\r\n"
        "  SKIP\r\n"
        "  n = n + 1\r\n"
        "ENDDO\r\n"
        "IF RECCOUNT() >= 2\r\n"
        "  GO BOTTOM\r\n"
        "  SKIP -1\r\n"
        "  GO 2\r\n"
        "  SKIP 3\r\n"
        "ENDIF\r\n"
        "APPEND BLANK\r\n"
        "DO fill\r\n"
        "GO 1\r\n"
        "DO fill\r\n"
        "DELETE\r\n"
        "? DELETED(), RECCOUNT()\r\n"
        "RECALL\r\n"
        "GO BOTTOM\r\n"
        "DELETE\r\n"
        "SET DELETED ON\r\n"
        "GO TOP\r\n"
        "COPY TO T2\r\n"
        "USE T2\r\n"
        "APPEND FROM T\r\n"
        "? RECCOUNT()\r\n"
        "USE T EXCLUSIVE\r\n"
        "ZAP\r\n"
        "APPEND BLANK\r\n"
        "DO fill\r\n"
        "? RECCOUNT()\r\n"
        "USE\r\n"
        "RETURN\r\n"
        "PROCEDURE fill\r\n"
        "i = 1\r\n"
        "DO WHILE i <= FCOUNT() .AND. i <= 12\r\n"
        "  f = FIELD(i)\r\n"
        "  t = TYPE(f)\r\n"
        "  DO CASE\r\n"
        "  CASE t = \"C\"\r\n"
        "    REPLACE &f WITH \"fuzzed text\"\r\n"
        "  CASE t = \"N\"\r\n"
        "    REPLACE &f WITH -12345.678\r\n"
        "  CASE t = \"L\"\r\n"
        "    REPLACE &f WITH .T.\r\n"
        "  CASE t = \"D\"\r\n"
        "    REPLACE &f WITH CTOD(\"02/29/24\")\r\n"
        "  CASE t = \"M\"\r\n"
        "    ? \"memo\"\r\n"
        "  ENDCASE\r\n"
        "  IF t <> \"U\"\r\n"
        "    ? f, &f\r\n"
        "  ENDIF\r\n"
        "  i = i + 1\r\n"
        "ENDDO\r\n"
        "RETURN\r\n";
    return robustness_test::CompiledProgram(source);
  }();
  return nax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (Program().empty()) __builtin_trap();  // the program must compile
  if (size < 2) return 0;
  const std::size_t want = static_cast<std::size_t>(data[0] | data[1] << 8);
  const std::size_t table_size = std::min(want, size - 2);
  const std::string_view table(reinterpret_cast<const char*>(data + 2), table_size);
  const std::string_view memo(reinterpret_cast<const char*>(data + 2 + table_size),
                              size - 2 - table_size);
  runtime::testing::TestHost host;
  runtime::InstallModule(host.dispatch);
  host.dispatch.step_limit = 20000;
  host.drop_at_end = true;
  host.PutFile("P.NAX", Program());
  host.dos.PutHostFile('C', "T.DBF", table);
  host.dos.PutHostFile('C', "T.DBT", memo);
  (void)host.Run("P /Q");
  return 0;
}
