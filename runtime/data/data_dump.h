// Text dumps of table, memo and index files, field by field and page by
// page, with the offset and name of each header field. The dump tools print
// them and golden tests compare them; any bytes give a dump, never a crash
// (what cannot be decoded is said so on its line).
#ifndef RUNTIME_DATA_DATA_DUMP_H_
#define RUNTIME_DATA_DATA_DUMP_H_

#include <cstdint>
#include <span>
#include <string>

namespace runtime::data {

std::string DumpTable(std::span<const std::uint8_t> file);
std::string DumpIndex(std::span<const std::uint8_t> file);
std::string DumpMemo(std::span<const std::uint8_t> file);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DATA_DUMP_H_
