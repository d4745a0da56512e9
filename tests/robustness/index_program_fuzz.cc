// Fuzz target: a damaged index file beside a sound table, under a small
// fixed program, through the whole module on a memory DOS. The program
// opens the table with the index (whose header's key expression the
// runtime compiles), walks it both ways in index order, SEEKs a key of the
// index's type, changes the key field of records (the index moves their
// keys), appends and deletes, and skips with SET DELETED ON.
// The run must end within its step budget, by its end or an error code;
// never a crash.
//
// Input: the index file's bytes. The table (25 records keyed N1..N25) and
// the programs are made once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/core/test_host.h"
#include "runtime/data/dbf_table.h"
#include "runtime/module/module.h"
#include "tests/robustness/compiled_program.h"

namespace {

constexpr char kSetup[] =
    "USE T EXCLUSIVE\r\n"
    "i = 1\r\n"
    "DO WHILE i <= 25\r\n"
    "  APPEND BLANK\r\n"
    "  REPLACE NAME WITH \"N\" + LTRIM(STR(i)), QTY WITH i\r\n"
    "  i = i + 1\r\n"
    "ENDDO\r\n"
    "INDEX ON NAME TO T\r\n";

constexpr char kProgram[] =
    "ON ERROR ? \"error\", ERROR()\r\n"
    "USE T INDEX T\r\n"
    "? RECCOUNT(), NDX(1)\r\n"
    "GO TOP\r\n"
    "n = 0\r\n"
    "DO WHILE .NOT. EOF() .AND. n < 40\r\n"
    "  ?? NAME, QTY\r\n"
    "  SKIP\r\n"
    "  n = n + 1\r\n"
    "ENDDO\r\n"
    "GO BOTTOM\r\n"
    "n = 0\r\n"
    "DO WHILE .NOT. BOF() .AND. n < 40\r\n"
    "  SKIP -1\r\n"
    "  n = n + 1\r\n"
    "ENDDO\r\n"
    "t = TYPE(INDEXKEY(1))\r\n"
    "IF t = \"N\"\r\n"
    "  SEEK 1\r\n"
    "  ? FOUND(), RECNO()\r\n"
    "  SEEK 25\r\n"
    "ELSE\r\n"
    "  SEEK \"N1\"\r\n"
    "  ? FOUND(), RECNO()\r\n"
    "  SEEK \"N25\"\r\n"
    "ENDIF\r\n"
    "? FOUND(), RECNO()\r\n"
    "IF .NOT. EOF()\r\n"
    "  REPLACE NAME WITH \"AAA\"\r\n"
    "ENDIF\r\n"
    "GO 3\r\n"
    "REPLACE NAME WITH \"ZZZ\", QTY WITH 99\r\n"
    "SKIP\r\n"
    "APPEND BLANK\r\n"
    "REPLACE NAME WITH \"M1\"\r\n"
    "DELETE\r\n"
    "SET DELETED ON\r\n"
    "GO TOP\r\n"
    "SKIP 3\r\n"
    "IF t <> \"N\"\r\n"
    "  SEEK \"M1\"\r\n"
    "ENDIF\r\n"
    "? FOUND(), EOF()\r\n"
    "USE\r\n";

struct Fixture {
  std::vector<std::uint8_t> program;  // P.NAX
  std::string table;                  // T.DBF with its 25 records
  std::string index;                  // T.NDX as INDEX ON made it (the corpus seeds' base)
};

const Fixture& Fixed() {
  static const Fixture fixture = [] {
    Fixture f;
    platform::MemoryDos dos;
    f.program = robustness_test::CompiledProgram(dos, "P", kProgram);
    const std::vector<std::uint8_t> setup = robustness_test::CompiledProgram(dos, "S", kSetup);
    runtime::testing::TestHost host;
    runtime::InstallModule(host.dispatch);
    auto h = host.dos.Create("C:\\T.DBF");
    if (!h.ok()) return f;
    const runtime::data::FieldSpec fields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}};
    if (!runtime::data::DbfTable::Create(host.dos, *h, fields, {2026, 1, 2}).ok()) return f;
    (void)host.dos.Close(*h);
    host.PutFile("S.NAX", setup);
    (void)host.Run("S /Q");
    f.table = host.dos.HostFile('C', "T.DBF").value_or("");
    f.index = host.dos.HostFile('C', "T.NDX").value_or("");
    return f;
  }();
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = Fixed();
  // The program must compile and the table must hold its records.
  if (f.program.empty() || f.table.size() < 32 + 2 * 32 + 1 + 25 * 16 || f.index.empty())
    __builtin_trap();
  runtime::testing::TestHost host;
  runtime::InstallModule(host.dispatch);
  host.dispatch.step_limit = 20000;
  host.drop_at_end = true;
  host.PutFile("P.NAX", f.program);
  host.dos.PutHostFile('C', "T.DBF", f.table);
  host.dos.PutHostFile('C', "T.NDX", std::string_view(reinterpret_cast<const char*>(data), size));
  (void)host.Run("P /Q");
  return 0;
}
