// The runtime's function table (names, codes, signatures, the seven lists
// and their minimum abbreviations).
#ifndef RUNTIME_CORE_FUNCTION_TABLE_H_
#define RUNTIME_CORE_FUNCTION_TABLE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/function_codes.h"

namespace runtime {

struct FunctionTableEntry {
  std::string_view name;
  std::uint16_t code;
  std::string_view signature;  // 3 or 6 characters
  std::uint8_t list;           // 1 to 7
  std::uint8_t minimum;
};

std::span<const FunctionTableEntry> RuntimeFunctionTable();

// The first entry whose name the text equals or abbreviates (at least the
// list's minimum long); nullptr when none.
const FunctionTableEntry* FindFunction(std::string_view text);

}  // namespace runtime

#endif  // RUNTIME_CORE_FUNCTION_TABLE_H_
