/*
 * Decodes glossary entries from raw bytes and appends new ones to a fixed buffer in the same
 * layouts. Reading goes through ReadGlossaryEntry, which settles type and size together; the
 * walker advances by that size, and the whole-glossary check, the boundary tests and the builder's
 * searches are loops over the walker. Entries carry no index, so an offset is known to be a
 * boundary only after walking there from the start. On the writing side an Add refuses bad
 * arguments first, then reserves space, fills it and returns a reference made from the start
 * offset.
 */
#include "format/glossary.h"

#include <algorithm>
#include <cstring>

#include "format/bytes.h"
#include "format/operators.h"

namespace format {

// The view points into the bytes the entry was read from, so it must not outlive them. The ranges
// rely on bytes being one whole entry, as ReadGlossaryEntry sets it.
std::string_view GlossaryEntry::text() const {
  auto chars = [this](std::size_t from, std::size_t n) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, n);
  };
  switch (type) {
    case ElementType::kTextC:
      return chars(2, bytes[1]);
    case ElementType::kOChar:
    case ElementType::kMChar:
    case ElementType::kMacro:
      // Two bytes are not text: the type in front and the zero behind. 'E' '&' 'x' 0 has size 4
      // and gives the 2 characters from index 1.
      return chars(1, bytes.size() - 2);
    case ElementType::kVnam:
      return chars(kVnamNameAt, bytes.size() - kVnamNameAt - 1);
    default:
      return {};
  }
}

double GlossaryEntry::number() const {
  if (type != ElementType::kNumeric && type != ElementType::kDate) return 0;
  return LoadF64At(bytes, 1);
}

bool GlossaryEntry::logical() const { return type == ElementType::kLogical && bytes[1] != 0; }

std::uint16_t GlossaryEntry::alias_word() const {
  return type == ElementType::kAlias ? LoadU16At(bytes, 1) : 0;
}

std::uint16_t GlossaryEntry::alias_name_ref() const {
  return type == ElementType::kAlias ? LoadU16At(bytes, 3) : 0;
}

Result<GlossaryEntry> ReadGlossaryEntry(std::span<const std::uint8_t> entries, std::size_t offset) {
  if (offset >= entries.size()) return ErrorCode::kInvalidGlossary;
  const std::span<const std::uint8_t> rest = entries.subspan(offset);
  // Tested before the size so that an unknown type gets its own error instead of the one for an
  // entry that does not fit.
  if (!IsKnownElementType(rest[0])) return ErrorCode::kInvalidElementType;
  const std::size_t size = EntrySize(rest);
  if (size == 0) return ErrorCode::kInvalidGlossary;
  GlossaryEntry e;
  e.offset = offset;
  e.type = static_cast<ElementType>(rest[0]);
  e.bytes = rest.first(size);
  if (e.type == ElementType::kVnam) {
    // A 7-byte VNAM gives 7 - 6 - 1 = 0 and is refused; 17 bytes give 10, the longest name
    // accepted.
    const std::size_t name = size - kVnamNameAt - 1;
    if (name < 1 || name > kMaxNameLength) return ErrorCode::kInvalidGlossary;
  }
  return e;
}

Result<GlossaryEntry> GlossaryWalker::Next() {
  Result<GlossaryEntry> e = ReadGlossaryEntry(entries_, at_);
  if (!e.ok()) {
    // at_ stays on the bad entry, because without a size the next one cannot be found. The flag is
    // what ends the caller's loop.
    failed_ = true;
    return e;
  }
  at_ += e->size();
  return e;
}

Status CheckGlossary(std::span<const std::uint8_t> entries) {
  GlossaryWalker w(entries);
  while (!w.done()) {
    Result<GlossaryEntry> e = w.Next();
    if (!e.ok()) return e.status();
  }
  return Status();
}

bool IsEntryStart(std::span<const std::uint8_t> entries, std::size_t offset) {
  GlossaryWalker w(entries);
  // Stops at or past the offset. With a 9-byte entry first, offset 1 walks on to 9 and fails the
  // comparison below, while offset 9 matches.
  while (!w.done() && w.offset() < offset) {
    if (!w.Next().ok()) return false;
  }
  // The last Next reads the target itself, so a boundary with a damaged entry on it is refused
  // too.
  return !w.done() && w.offset() == offset && w.Next().ok();
}

GlossaryStarts::GlossaryStarts(std::span<const std::uint8_t> entries) {
  // The cut keeps every marked offset inside the bitset, whose set throws when out of range. An
  // entry that crosses the cut no longer fits and is not marked.
  if (entries.size() > kMaxGlobalGlossary) entries = entries.first(kMaxGlobalGlossary);
  GlossaryWalker w(entries);
  while (!w.done()) {
    const std::size_t at = w.offset();
    if (w.Next().ok()) bits_.set(at);
  }
}

GlossaryBuilder::GlossaryBuilder(GlossaryScope scope) : scope_(scope) {}

std::size_t GlossaryBuilder::capacity() const {
  return scope_ == GlossaryScope::kLocal ? kMaxLocalGlossary : kMaxGlobalGlossary;
}

// Offset 9 becomes 0x0109 in local scope; offset 8 becomes 0x8108 in global scope.
std::uint16_t GlossaryBuilder::RefOf(std::size_t offset) const {
  const auto o = static_cast<std::uint16_t>(offset);
  return scope_ == GlossaryScope::kLocal ? LocalRef(o) : GlobalRef(o);
}

Result<std::size_t> GlossaryBuilder::Reserve(std::size_t n) {
  // size_ never exceeds capacity(), so the difference cannot wrap, and comparing this way avoids
  // an overflow in size_ + n.
  if (n > capacity() - size_) {
    return scope_ == GlossaryScope::kLocal ? ErrorCode::kLocalGlossaryTooLarge
                                           : ErrorCode::kGlobalGlossaryTooLarge;
  }
  const std::size_t at = size_;
  size_ += n;
  return at;
}

Result<std::uint16_t> GlossaryBuilder::AddAlias(std::uint16_t alias, std::uint16_t name_ref) {
  Result<std::size_t> at = Reserve(kAliasEntrySize);
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(ElementType::kAlias);
  StoreU16At(buffer_, *at + 1, alias);
  StoreU16At(buffer_, *at + 3, name_ref);
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddTextC(std::string_view text) {
  if (text.size() > 0xFF) return ErrorCode::kSystemProblem;
  Result<std::size_t> at = Reserve(2 + text.size());
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(ElementType::kTextC);
  buffer_[*at + 1] = static_cast<std::uint8_t>(text.size());
  std::memcpy(&buffer_[*at + 2], text.data(), text.size());
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddZeroTerminated(ElementType type, std::string_view text) {
  // An inner zero would end the entry early: 'a' 0 'b' would read back as "a", and a walk would
  // take 'b' for the next type byte.
  if (text.find('\0') != std::string_view::npos) return ErrorCode::kSystemProblem;
  Result<std::size_t> at = Reserve(2 + text.size());
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(type);
  std::memcpy(&buffer_[*at + 1], text.data(), text.size());
  // Written even though buffer_ starts zeroed, because Clear resets only size_ and leaves old
  // bytes behind.
  buffer_[*at + 1 + text.size()] = 0;
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddOChar(std::string_view text) {
  return AddZeroTerminated(ElementType::kOChar, text);
}

Result<std::uint16_t> GlossaryBuilder::AddMChar(std::string_view text) {
  return AddZeroTerminated(ElementType::kMChar, text);
}

Result<std::uint16_t> GlossaryBuilder::AddMacro(std::string_view text) {
  return AddZeroTerminated(ElementType::kMacro, text);
}

Result<std::uint16_t> GlossaryBuilder::AddDate(double julian_day) {
  Result<std::size_t> at = Reserve(kDateEntrySize);
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(ElementType::kDate);
  StoreF64At(buffer_, *at + 1, julian_day);
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddIr() {
  Result<std::size_t> at = Reserve(kIrEntrySize);
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(ElementType::kIr);
  buffer_[*at + 1] = 0xFF;
  buffer_[*at + 2] = 0xFF;
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddLogical(bool value) {
  Result<std::size_t> at = Reserve(kLogicalEntrySize);
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(ElementType::kLogical);
  buffer_[*at + 1] = value ? 1 : 0;
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddNumeric(double value) {
  Result<std::size_t> at = Reserve(kNumericEntrySize);
  if (!at.ok()) return at.status();
  buffer_[*at] = static_cast<std::uint8_t>(ElementType::kNumeric);
  StoreF64At(buffer_, *at + 1, value);
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddVnam(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name.find('\0') != std::string_view::npos) {
    return ErrorCode::kInvalidVariableName;
  }
  Result<std::size_t> at = Reserve(kVnamNameAt + name.size() + 1);
  if (!at.ok()) return at.status();
  // Six bytes stand before the name, so the entry for X takes 6 + 1 + 1 = 8 bytes.
  constexpr std::uint8_t kInitial[kVnamNameAt] = {'V', 0x00, 0xFF, 0xFF, 0x00, 0x00};
  std::memcpy(&buffer_[*at], kInitial, kVnamNameAt);
  std::memcpy(&buffer_[*at + kVnamNameAt], name.data(), name.size());
  buffer_[*at + kVnamNameAt + name.size()] = 0;
  return RefOf(*at);
}

Result<std::uint16_t> GlossaryBuilder::AddRaw(std::span<const std::uint8_t> entry) {
  Result<GlossaryEntry> e = ReadGlossaryEntry(entry, 0);
  if (!e.ok()) return e.status();
  // Surplus bytes would pass for the start of the next entry: 'L' 1 0 is a 2-byte LOGICAL and one
  // stray byte.
  if (e->size() != entry.size()) return ErrorCode::kInvalidGlossary;
  Result<std::size_t> at = Reserve(entry.size());
  if (!at.ok()) return at.status();
  std::memcpy(&buffer_[*at], entry.data(), entry.size());
  return RefOf(*at);
}

// Compares type byte and payload as stored, so a NUMERIC does not match a DATE holding the same
// double. Each call walks from the first entry.
std::optional<std::uint16_t> GlossaryBuilder::Find(std::span<const std::uint8_t> entry) const {
  GlossaryWalker w(bytes());
  while (!w.done()) {
    Result<GlossaryEntry> e = w.Next();
    if (!e.ok()) break;
    if (std::ranges::equal(e->bytes, entry)) return RefOf(e->offset);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> GlossaryBuilder::FindVnam(std::string_view name) const {
  GlossaryWalker w(bytes());
  while (!w.done()) {
    Result<GlossaryEntry> e = w.Next();
    if (!e.ok()) break;
    if (e->type == ElementType::kVnam && e->text() == name) return RefOf(e->offset);
  }
  return std::nullopt;
}

// Steps by EntrySize itself, since the walker hands out read-only spans. An entry keeps its size,
// so offsets and the references made from them stay valid.
Status ConvertOCharToTextC(std::span<std::uint8_t> entries) {
  std::size_t at = 0;
  while (at < entries.size()) {
    const std::span<std::uint8_t> rest = entries.subspan(at);
    const std::size_t size = EntrySize(rest);
    if (size == 0) return ErrorCode::kSystemProblem;
    if (rest[0] == static_cast<std::uint8_t>(ElementType::kOChar)) {
      // Type and zero byte are not text. 'C' 'a' 'b' 0 gives n = 2 and ends as 'B' 2 'a' 'b',
      // still 4 bytes.
      const std::size_t n = size - 2;
      // Checked before this entry is touched, so an overlong text stays a whole OCHAR.
      if (n > 0xFF) return ErrorCode::kSystemProblem;
      // Shift the characters up one byte over the zero byte.
      std::memmove(&rest[2], &rest[1], n);
      rest[0] = static_cast<std::uint8_t>(ElementType::kTextC);
      // The count goes in after the shift, because this byte held the first character until then.
      rest[1] = static_cast<std::uint8_t>(n);
    }
    at += size;
  }
  return Status();
}

}  // namespace format
