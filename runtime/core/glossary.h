// Access to glossary entries by reference: an element word of 0x0100-0x7FFF
// is an entry of the current record's local glossary, 0x8100 and above one
// of the glossary area (which starts with the program's global glossary).
// Every access is bounds-checked: an offset outside its glossary gives 1057,
// an entry that does not fit gives 1059.
#ifndef RUNTIME_CORE_GLOSSARY_H_
#define RUNTIME_CORE_GLOSSARY_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "runtime/core/run.h"

namespace runtime {

// The bytes from the referenced entry to the end of its glossary.
format::Result<std::span<std::uint8_t>> EntryBytes(Run& run, std::uint16_t ref);

// The used entry bytes of the glossary area (after its used-size word).
std::span<std::uint8_t> GlossaryArea(Run& run);
inline int GlossaryUsed(const Run& run) {
  if (run.glossary_size < 2) return 0;
  const std::uint8_t* p = run.pool.data() + run.glossary_at;
  const int used = p[0] | (p[1] << 8);
  return used <= run.glossary_size - 2 ? used : run.glossary_size - 2;
}

// The name of an ET_VNAM entry, or "" when `ref` is no name entry.
std::string_view GlossaryName(const Run& run, std::uint16_t ref);

}  // namespace runtime

#endif  // RUNTIME_CORE_GLOSSARY_H_
