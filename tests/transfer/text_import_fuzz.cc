// Fuzz target: any bytes as a text file for APPEND FROM. The first byte
// picks the layout (SDF, DELIMITED, WITH BLANK, WITH "|", WITH "") and a
// field set; every line is imported into a record and the record checked
// to hold only its own bytes; the last bytes are also read as a
// structure-extended table for CREATE ... FROM. Nothing may crash, loop or
// write out of bounds; failures are codes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/structure_extended.h"
#include "runtime/data/text_import_reader.h"

namespace {

using namespace runtime::data;

std::vector<FieldInfo> Layout(std::initializer_list<FieldSpec> specs) {
  std::vector<FieldInfo> out;
  std::uint16_t offset = 1;
  for (const FieldSpec& s : specs) {
    out.push_back({s.name, s.type, s.length, s.decimals, offset});
    offset = static_cast<std::uint16_t>(offset + s.length);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const TextFormat kFormats[] = {
      TextFormat::Sdf(), TextFormat::Delimited(), TextFormat::DelimitedWithBlank(),
      TextFormat::DelimitedWith("|"), TextFormat::DelimitedWith("")};
  const TextFormat format = kFormats[pick % 5];
  const std::vector<FieldInfo> fields =
      (pick / 5) % 2 == 0 ? Layout({{"NAME", 'C', 10, 0},
                                    {"AMT", 'N', 8, 2},
                                    {"BORN", 'D', 8, 0},
                                    {"OK", 'L', 1, 0},
                                    {"NOTES", 'M', 10, 0}})
                          : Layout({{"WIDE", 'C', 255, 0}, {"N", 'N', 1, 0}, {"TINY", 'C', 1, 0}});
  const std::size_t length = fields.back().offset + fields.back().length;

  platform::MemoryDos dos;
  dos.PutHostFile('C', "IN.TXT", text);
  auto h = dos.Open("C:\\IN.TXT", platform::Access::kRead);
  if (!h.ok()) return 0;
  TextCursor cursor;
  if (!cursor.Start(dos, *h).ok()) return 0;
  // One guard byte past the record must stay untouched.
  std::vector<std::uint8_t> record(length + 1, 0xEE);
  std::size_t lines = 0;
  while (!cursor.at_end()) {
    ImportLine(cursor, format, fields, std::span(record.data(), length));
    if (record[length] != 0xEE || record[0] != ' ') __builtin_trap();
    (void)cursor.NextLine();
    // Every line consumes at least its line end: the text must run out.
    if (++lines > text.size() + 1) __builtin_trap();
  }
  (void)cursor.GoTo(static_cast<std::uint32_t>(pick));
  (void)dos.Close(*h);

  dos.PutHostFile('C', "S.DBF", text);
  auto sh = dos.Open("C:\\S.DBF", platform::Access::kRead);
  if (!sh.ok()) return 0;
  auto table = DbfTable::Open(dos, *sh);
  if (table.ok()) (void)ReadStructureExtended(*table);
  (void)dos.Close(*sh);
  return 0;
}
