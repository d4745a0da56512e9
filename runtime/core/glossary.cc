/*
 * Turns element words into views of the run's own memory, taking the current record's window or
 * the glossary area by the kind of reference. The views copy nothing, so they hold only while
 * those buffers stay in place. The name lookup goes through the same bounds check as the entry
 * lookup.
 */
#include "runtime/core/glossary.h"

#include "format/bytes.h"
#include "format/element_types.h"
#include "format/operators.h"

namespace runtime {

using format::ErrorCode;

std::span<std::uint8_t> GlossaryArea(Run& run) {
  if (run.glossary_size < 2) return {};
  return std::span(run.pool).subspan(static_cast<std::size_t>(run.glossary_at) + 2,
                                     static_cast<std::size_t>(GlossaryUsed(run)));
}

format::Result<std::span<std::uint8_t>> EntryBytes(Run& run, std::uint16_t ref) {
  const int offset = format::RefOffset(ref);
  if (offset < 0) return ErrorCode::kInvalidArgp;
  std::span<std::uint8_t> glossary;
  if (format::KindOf(ref) == format::RefKind::kLocal) {
    glossary = std::span(run.windows).subspan(run.record.glossary_at, run.record.glossary_size);
  } else {
    glossary = GlossaryArea(run);
  }
  // An offset equal to the size is refused too, so a good result holds at least one byte.
  if (static_cast<std::size_t>(offset) >= glossary.size()) return ErrorCode::kInvalidArgp;
  return glossary.subspan(static_cast<std::size_t>(offset));
}

std::string_view GlossaryName(const Run& run, std::uint16_t ref) {
  auto entry = EntryBytes(const_cast<Run&>(run), ref);
  if (!entry.ok()) return {};
  std::span<const std::uint8_t> e = *entry;
  if (e.empty() || e[0] != static_cast<std::uint8_t>(format::ElementType::kVnam)) return {};
  const std::size_t size = format::EntrySize(e);
  // The entry's last byte is left out of the name: a size of kVnamNameAt + 6 gives five
  // characters.
  if (size <= format::kVnamNameAt + 1) return {};
  return {reinterpret_cast<const char*>(e.data() + format::kVnamNameAt),
          size - format::kVnamNameAt - 1};
}

}  // namespace runtime
