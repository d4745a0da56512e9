// Glossaries: the global glossary block of a compiled file and the local
// glossary section of a record are both runs of entries standing back to
// back (layouts in element_types.h). This file holds the bounds-checked
// reader (one entry, or a walk over all of them) and the fixed-capacity
// builder the writer side appends to. No I/O, no allocation.
//
// What a reader checks: the type byte is known (else 1062 "Invalid element
// type"), the entry lies wholly inside the bytes it was given and a VNAM
// name is 1 to 10 characters (else 1059 "Invalid glossary"). It does not
// check the values a runtime keeps in VNAM and IR entries, nor uniqueness.
#ifndef FORMAT_GLOSSARY_H_
#define FORMAT_GLOSSARY_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/element_types.h"
#include "format/nax_layout.h"
#include "format/status.h"

namespace format {

// One entry, decoded. `bytes` is the whole entry, type byte included.
struct GlossaryEntry {
  std::size_t offset = 0;  // from the first entry byte of its glossary
  ElementType type = ElementType::kIr;
  std::span<const std::uint8_t> bytes;

  std::size_t size() const { return bytes.size(); }
  // The characters of a TEXTC, OCHAR, MCHAR, VNAM or MACRO entry (no count
  // byte, no zero byte); empty for the other types.
  std::string_view text() const;
  // The double of a NUMERIC or DATE entry; 0 for the other types.
  double number() const;
  // LOGICAL: the stored byte is not zero.
  bool logical() const;
  // ALIAS: the alias word (0 = M, 1-10 = work area, else a global
  // reference) and the global reference of the name.
  std::uint16_t alias_word() const;
  std::uint16_t alias_name_ref() const;
};

// Reads the entry that starts at `offset` of `entries`.
// Errors: 1059 when offset is not inside `entries` or the entry does not
// fit; 1062 for an unknown type byte.
Result<GlossaryEntry> ReadGlossaryEntry(std::span<const std::uint8_t> entries, std::size_t offset);

// Walks every entry from the first. After an error the walk is done.
//   GlossaryWalker w(entries);
//   while (!w.done()) { auto e = w.Next(); if (!e.ok()) ...; }
class GlossaryWalker {
 public:
  explicit GlossaryWalker(std::span<const std::uint8_t> entries) : entries_(entries) {}
  bool done() const { return failed_ || at_ >= entries_.size(); }
  std::size_t offset() const { return at_; }
  Result<GlossaryEntry> Next();

 private:
  std::span<const std::uint8_t> entries_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Walks the whole glossary; the first error, or success.
Status CheckGlossary(std::span<const std::uint8_t> entries);

// True when a sound entry of the glossary starts exactly at `offset`, so
// that a reference to it is sound and ReadGlossaryEntry there succeeds.
// Walks from the first entry; false when the walk meets a bad entry first.
bool IsEntryStart(std::span<const std::uint8_t> entries, std::size_t offset);

// The offsets where sound entries start, found by one walk, for readers
// that resolve many references (a walk per reference is slow on a full
// global glossary). Entries behind a bad one are not marked.
class GlossaryStarts {
 public:
  GlossaryStarts() = default;
  // At most the first 12288 bytes are looked at (the largest glossary).
  explicit GlossaryStarts(std::span<const std::uint8_t> entries);
  bool contains(std::size_t offset) const { return offset < bits_.size() && bits_[offset]; }

 private:
  std::bitset<kMaxGlobalGlossary> bits_;
};

// Which glossary a builder fills: it decides the reference form returned
// and the error code at the capacity limit.
enum class GlossaryScope {
  kLocal,   // references offset + 0x100; full at 1000 bytes: 1031
  kGlobal,  // references 0x8000 | (offset + 0x100); full at 12288 bytes: 1032
};

// Appends entries in the layouts of element_types.h into a fixed buffer.
// Every Add returns the entry's reference word (local or global form), or
// the scope's "too large" code when the entry does not fit; a failed Add
// leaves the glossary unchanged. No deduplication: Find is there for
// writers that keep names or constants unique.
class GlossaryBuilder {
 public:
  explicit GlossaryBuilder(GlossaryScope scope);

  GlossaryScope scope() const { return scope_; }
  std::size_t capacity() const;
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }
  void Clear() { size_ = 0; }

  // alias: 0 (M), 1-10 (area) or a global reference; name_ref: a global
  // reference to the VNAM of the name.
  Result<std::uint16_t> AddAlias(std::uint16_t alias, std::uint16_t name_ref);
  // At most 255 characters (the count byte): else 1999.
  Result<std::uint16_t> AddTextC(std::string_view text);
  // OCHAR, MCHAR and MACRO texts end at their zero byte, so a text holding
  // one is refused with 1999.
  Result<std::uint16_t> AddOChar(std::string_view text);
  Result<std::uint16_t> AddDate(double julian_day);
  Result<std::uint16_t> AddMChar(std::string_view text);
  Result<std::uint16_t> AddIr();
  Result<std::uint16_t> AddLogical(bool value);
  Result<std::uint16_t> AddNumeric(double value);
  // 1 to 10 characters, no zero byte: else 1142 "Invalid variable name syntax".
  Result<std::uint16_t> AddVnam(std::string_view name);
  Result<std::uint16_t> AddMacro(std::string_view text);
  // Appends one entry given whole (type byte first); its own size must be
  // the span's (1059 / 1062 otherwise). For copying entries between glossaries.
  Result<std::uint16_t> AddRaw(std::span<const std::uint8_t> entry);

  // The reference of the first entry whose bytes equal `entry`, if any.
  std::optional<std::uint16_t> Find(std::span<const std::uint8_t> entry) const;
  // The reference of the first VNAM entry named `name` (exact bytes).
  std::optional<std::uint16_t> FindVnam(std::string_view name) const;

  // The reference word of an entry offset in this builder's scope.
  std::uint16_t RefOf(std::size_t offset) const;

 private:
  // Reserves n bytes at the end; nullptr-free: returns the start offset.
  Result<std::size_t> Reserve(std::size_t n);
  Result<std::uint16_t> AddZeroTerminated(ElementType type, std::string_view text);

  GlossaryScope scope_;
  std::size_t size_ = 0;
  std::array<std::uint8_t, kMaxGlobalGlossary> buffer_{};
};

// Rewrites every OCHAR entry of a local glossary in place into a TEXTC entry
// of the same size (count byte in the place of the zero byte). The
// compiled-file form of character constants; files for release 1.1 keep
// OCHAR. Errors: 1999 when an entry's size cannot be taken or a text is
// longer than a count byte holds; the glossary is then left as far as it got.
Status ConvertOCharToTextC(std::span<std::uint8_t> entries);

}  // namespace format

#endif  // FORMAT_GLOSSARY_H_
