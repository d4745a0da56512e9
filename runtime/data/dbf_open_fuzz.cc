// Fuzz target: any bytes as a table file (and, the same bytes, as its memo
// file): open, read every record and field, follow memo links, append a
// record and update the header, dump. Nothing may crash or read out of
// bounds; failures are codes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/data_dump.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/dbt_memo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace runtime::data;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)DumpTable(std::span(data, size));
  (void)DumpMemo(std::span(data, size));
  platform::MemoryDos dos;
  dos.PutHostFile('C', "T.DBF", bytes);
  dos.PutHostFile('C', "T.DBT", bytes);
  auto h = dos.Open("C:\\T.DBF", platform::Access::kReadWrite);
  auto mh = dos.Open("C:\\T.DBT", platform::Access::kReadWrite);
  if (!h.ok() || !mh.ok()) return 0;
  auto table = DbfTable::Open(dos, *h);
  if (!table.ok()) return 0;
  auto memo = MemoFile::Open(dos, *mh);
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(table->record_length()));
  const std::uint32_t n = std::min<std::uint32_t>(table->record_count(), 64);
  int memo_reads = 0;
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (!table->ReadRecord(r, rec).ok()) break;
    for (const FieldInfo& f : table->fields()) {
      std::string_view text = FieldBytes(rec, f);
      (void)ReadNumber(text);
      (void)ReadLogical(text);
      if (f.type == 'M' && memo.ok() && memo_reads++ < 8) (void)memo->ReadText(ReadMemoBlock(text));
    }
  }
  if (table->record_count() < 100000 && table->AppendBlank(rec).ok()) {
    for (const FieldInfo& f : table->fields()) {
      if (f.type == 'C') PutCharField(rec, f, "FUZZ");
      if (f.type == 'N') PutNumericText(rec, f, "12.5");
      if (f.type == 'L') PutLogicalField(rec, f, true);
      if (f.type == 'D') PutDateField(rec, f, "20260101");
      if (f.type == 'M') PutMemoBlock(rec, f, 3);
    }
    (void)table->WriteRecord(table->record_count(), rec);
    (void)table->FlushHeader(DbfDate{2026, 1, 1});
  }
  if (memo.ok()) (void)memo->AppendText("fuzz");
  return 0;
}
