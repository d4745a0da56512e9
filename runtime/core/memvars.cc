/*
 * Keeps the memory variables: names in the glossary, private and reference records on a stack,
 * values packed in one byte pool. Verb handlers resolve their operands to a name, find its visible
 * definition through ChainEnd and FollowReferences, and store through Assign, which overwrites a
 * value of equal shape or frees it and appends a new one. Freeing closes the gap and shifts later
 * values, so a pool position held across it must be reread or passed along for adjusting. Call
 * arguments run from PassParameter through PARAMETERS to DropParameters, and ReleaseDepth later
 * removes the records of that depth.
 */
#include "runtime/core/memvars.h"

#include <cstring>

#include "format/bytes.h"
#include "format/element_types.h"
#include "format/operators.h"
#include "format/verb_codes.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/run.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;
using format::VerbCode;

// The stack holds 5000 / 10 = 500 records, so 502 steps cover the longest real chain with its name
// entry. The limit ends a walk over links that form a circle.
constexpr int kMaxChain = kPrivateStackSize / kRecordSize + 2;

// Words are read and written byte by byte, low byte first, because they lie at odd offsets too.
std::uint16_t Load(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Put(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Record references are the offset + 1, so they stay far below 0x8000, where glossary references
// begin.
bool IsRecordDef(std::uint16_t def) { return def != 0 && def < 0x8000; }

// The bytes of a definition; nullptr for a reference that names none.
[[gnu::always_inline]] inline std::uint8_t* DefBytes(Run& run, std::uint16_t def) {
  // The record must lie wholly below the stack's top: definition 11 starts at offset 10 and needs
  // stack_used of at least 20. A link to a popped record therefore gives nullptr.
  if (IsRecordDef(def)) {
    RunMemory& m = run.memory;
    if (def - 1 + kRecordSize > m.stack_used) return nullptr;
    return m.stack.data() + (def - 1);
  }
  // EntryAt's test of a global reference, inline: the walks of the
  // definitions take this for every name they pass.
  if (def < 0x8100 || IsTempRef(def) || IsOperandRef(def)) return nullptr;
  // 0x8105 gives offset 5 in the global glossary area.
  const int off = (def & 0x7FFF) - 0x100;
  // Eight bytes are the shortest entry with a letter: type, mark, two words, one character and the
  // zero. The 2 added below skips the glossary's own length word.
  if (off + 8 > GlossaryUsed(run)) return nullptr;
  std::uint8_t* e = run.pool.data() + static_cast<std::size_t>(run.glossary_at + 2 + off);
  return e[0] == 'V' ? e : nullptr;
}

// A result of 0 means either the end of the chain or a definition that does not exist.
std::uint16_t LinkOf(Run& run, std::uint16_t def) {
  std::uint8_t* p = DefBytes(run, def);
  return p == nullptr ? 0 : Load(p + kDefLinkAt);
}

// Only stack records have a kind byte. In a name entry the same offset holds the first letter of
// the name, so name entries are excluded before the test.
bool IsReference(Run& run, std::uint16_t def) {
  const std::uint8_t* p = IsRecordDef(def) ? DefBytes(run, def) : nullptr;
  return p != nullptr && p[kRecordKindAt] == kKindReference;
}

// Meaningful for stack records only, as a name entry has name text at this offset; callers test
// IsRecordDef or pass a record they are walking.
int DepthOf(Run& run, std::uint16_t def) {
  const std::uint8_t* p = DefBytes(run, def);
  return p == nullptr ? -1 : p[kRecordDepthAt];
}

// The newest definition of a name: the end of its chain.
std::uint16_t ChainEnd(Run& run, std::uint16_t name) {
  // With a name linked to record 1 and that to record 21, the result is 21. A link that names
  // nothing valid ends the chain at the last good definition. A name without records is its own
  // chain end.
  std::uint16_t def = name;
  for (int i = 0; i < kMaxChain; ++i) {
    const std::uint16_t next = LinkOf(run, def);
    if (next == 0 || DefBytes(run, next) == nullptr) return def;
    def = next;
  }
  return def;
}

// Follows reference records from `def`; 0 when one names nothing.
std::uint16_t FollowReferences(Run& run, std::uint16_t def) {
  // In a reference record the value word holds another definition, not a pool position. Still
  // standing on a reference after the last step counts as naming nothing.
  for (int i = 0; i < kMaxChain && IsReference(run, def); ++i) {
    const std::uint16_t to = Load(DefBytes(run, def) + kDefValueAt);
    if (DefBytes(run, to) == nullptr) return 0;
    def = to;
  }
  return IsReference(run, def) ? 0 : def;
}

// The definition must exist; DefBytes is not checked for nullptr here.
void SetValue(Run& run, std::uint16_t def, std::uint16_t ptr) {
  Put(DefBytes(run, def) + kDefValueAt, ptr);
}

// The name entry a private-stack record belongs to.
std::uint16_t NameOfRecord(Run& run, std::uint16_t def) {
  // Walks the hides words, the opposite direction to ChainEnd's links, until it reaches something
  // that is no stack record.
  for (int i = 0; i < kMaxChain && IsRecordDef(def); ++i) {
    const std::uint8_t* p = DefBytes(run, def);
    // A record that hides one beyond the stack (a damaged compiled file
    // can leave one) belongs to no name.
    if (p == nullptr) return 0;
    def = Load(p + kRecordHidesAt);
  }
  return def;
}

std::string_view NameText(Run& run, std::uint16_t name) { return GlossaryName(run, name); }

Status PushRecord(Run& run, std::uint16_t name, std::uint8_t kind, std::uint16_t value,
                  std::uint16_t& out) {
  RunMemory& m = run.memory;
  // Tested before anything is written, so a full stack leaves the chain as it was.
  if (m.stack_used + kRecordSize > kPrivateStackSize) return codes::kPrivateStackFull;
  // Must be read before the new record is linked in. The cleared link word then makes the new
  // record the visible end, and `hides` lets ReleaseDepth restore the old one.
  const std::uint16_t end = ChainEnd(run, name);
  std::uint8_t* r = m.stack.data() + m.stack_used;
  std::memset(r, 0, kRecordSize);
  r[0] = 'V';
  Put(r + kDefValueAt, value);
  r[kRecordKindAt] = kind;
  r[kRecordDepthAt] = static_cast<std::uint8_t>(run.depth);
  Put(r + kRecordHidesAt, end);
  // With 20 bytes in use, the record lies at offset 20 and is named 21.
  out = static_cast<std::uint16_t>(m.stack_used + 1);
  m.stack_used += kRecordSize;
  Put(DefBytes(run, end) + kDefLinkAt, out);
  return Status();
}

// Makes a definition undefined: frees its value, turns a reference record
// into an undefined private one.
void Undefine(Run& run, std::uint16_t def) {
  std::uint8_t* p = DefBytes(run, def);
  if (p == nullptr) return;
  // The value word of a reference belongs to another definition. It is dropped, not freed, so the
  // variable referred to keeps its value.
  if (IsRecordDef(def) && p[kRecordKindAt] == kKindReference) {
    p[kRecordKindAt] = kKindPrivate;
    Put(p + kDefValueAt, kNoValue);
    return;
  }
  const std::uint16_t ptr = Load(p + kDefValueAt);
  if (ptr == kNoValue) return;
  // Cleared before the value is freed, so that the pool's pointer repair does not meet a word
  // pointing at removed bytes. The record itself stays on the stack and can take a new value.
  Put(p + kDefValueAt, kNoValue);
  FreeValue(run, ptr);
}

// RuntimeEntrySize with the entries of the glossary area that the walks
// below meet most (names, numbers, texts, result slots) sized inline.
inline std::size_t AreaEntrySize(std::span<const std::uint8_t> e) {
  // A size of 0 means the entry is cut short or unknown, and the walks stop there.
  if (e.empty()) return 0;
  switch (e[0]) {
    case 'V': {
      if (e.size() <= format::kVnamNameAt) return 0;
      // The size runs through the name's closing zero: a new entry for "AB" takes 6 + 2 + 1 = 9
      // bytes.
      const void* z = std::memchr(e.data() + format::kVnamNameAt, 0, e.size() - format::kVnamNameAt);
      return z == nullptr ? 0 : static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - e.data()) + 1;
    }
    case 'N':
      return e.size() >= format::kNumericEntrySize ? format::kNumericEntrySize : 0;
    case 'I':
    case 'T':
    case 'R':
      return e.size() >= 3 ? 3 : 0;
    default:
      return RuntimeEntrySize(e);
  }
}

// Every pointer above `at` is lowered by `size` (the bytes removed there).
void FixPointers(Run& run, int at, int size, std::uint16_t* extra) {
  // After 9 bytes are removed at 20, a pointer of 29 becomes 20, while one of 20 or less stays.
  // kNoValue is the largest word and would be lowered too without its own test.
  auto fix = [&](std::uint8_t* p) {
    const std::uint16_t v = Load(p);
    if (v != kNoValue && v > at) Put(p, static_cast<std::uint16_t>(v - size));
  };
  if (extra != nullptr && *extra != kNoValue && *extra > at)
    *extra = static_cast<std::uint16_t>(*extra - size);
  std::span<std::uint8_t> area = GlossaryArea(run);
  for (std::size_t i = 0; i < area.size();) {
    std::span<std::uint8_t> e = area.subspan(i);
    const std::size_t n = AreaEntrySize(e);
    if (n == 0) break;
    // A name keeps its pool position at offset 2, a hidden parameter variable at offset 1. Other
    // entry types have no pool position to repair.
    if ((e[0] == 'V' && n >= 8) || e[0] == 'T') fix(e.data() + (e[0] == 'V' ? 2 : 1));
    i += n;
  }
  RunMemory& m = run.memory;
  for (int r = 0; r + kRecordSize <= m.stack_used; r += kRecordSize) {
    std::uint8_t* p = m.stack.data() + r;
    // In a reference record this word is a definition, which does not move with the pool.
    if (p[kRecordKindAt] == kKindPrivate) fix(p + kDefValueAt);
  }
  // The bytes have already moved, so this walks the new layout. Element lists point into the pool
  // as well and are repaired in their blocks.
  for (int i = 0; i < m.pool_used;) {
    std::uint8_t* p = m.pool.data() + i;
    if (p[0] == 'W') {
      const int n = Load(p + 1);
      for (int k = 0; k < n; ++k) fix(p + 3 + 2 * k);
    }
    const int s = StoredSize(p);
    if (s <= 0) break;
    i += s;
  }
}

// `extra` is a pool position the caller still needs; it is lowered along with the stored pointers.
// The word that pointed at the removed value must have been cleared by the caller.
void RemoveBytes(Run& run, int at, int size, std::uint16_t* extra) {
  ++run.memory.names_generation;
  // Has to come before the move, while the texts of live items are still at their old places.
  PinLiveItems(run);
  RunMemory& m = run.memory;
  const bool last = at + size == m.pool_used;
  std::memmove(m.pool.data() + at, m.pool.data() + at + size,
               static_cast<std::size_t>(m.pool_used - at - size));
  m.pool_used -= size;
  if (last) {
    // The pool's last value (a procedure's hidden parameter, mostly): no
    // value lies behind it, so no pointer moves; one into the removed bytes
    // or past them now lies outside the pool and reads as no value.
    if (extra != nullptr && *extra != kNoValue && *extra > at)
      *extra = static_cast<std::uint16_t>(*extra - size);
    return;
  }
  FixPointers(run, at, size, extra);
}

format::Result<std::uint16_t> AllocateArray(Run& run, int n) {
  RunMemory& m = run.memory;
  const int size = 3 + 2 * n;
  // The pool must stay below its full size: a block of 10 elements takes 23 bytes and is refused
  // when 5977 are in use.
  if (m.pool_used + size >= kMemoryPoolSize) return ErrorCode::kMemvarOverflow;
  std::uint8_t* p = m.pool.data() + m.pool_used;
  p[0] = 'W';
  Put(p + 1, static_cast<std::uint16_t>(n));
  // Two 0xFF bytes read as kNoValue, so every element starts undefined.
  std::memset(p + 3, 0xFF, static_cast<std::size_t>(2 * n));
  const auto at = static_cast<std::uint16_t>(m.pool_used);
  m.pool_used += size;
  return at;
}

// A copy of a value that survives the pool moving.
struct HeldValue {
  Item item;
  std::array<std::uint8_t, 256> text;  // only a text value's bytes are copied
  // The item points at this object's own bytes, so pass a HeldValue by reference: a copied one
  // would still point at the text of the first.
  explicit HeldValue(const Item& v) : item(v) {
    if (v.type == 'B' && v.len > 0) {
      std::memcpy(text.data(), v.text, v.len);
      item.text = text.data();
    }
  }
};

// Tells whether a new value fits exactly over the old. Numbers and dates replace each other, both
// being 8-byte doubles; a text needs equal length, so "XYZ" goes over "ABC" but "XY" does not.
bool SameShape(const std::uint8_t* old, const Item& v) {
  const std::uint8_t t = old[0];
  if ((t == 'N' || t == 'D') && (v.type == 'N' || v.type == 'D')) return true;
  if (t != v.type) return false;
  if (t == 'B') return old[1] == v.len;
  return t == 'L' || t == 'M';
}

void WriteInPlace(std::uint8_t* p, const Item& v) {
  // The type byte is rewritten as well, because a date may be stored over a number. The caller
  // must have made sure of the room.
  p[0] = v.type;
  switch (v.type) {
    case 'N':
    case 'D':
    case 'M':
      std::memcpy(p + 1, &v.num, 8);
      break;
    case 'L':
      p[1] = v.logical ? 1 : 0;
      break;
    case 'B':
      p[1] = v.len;
      // memcpy needs the source to lie outside the destination; StoreInto and AssignElement pass
      // text held in a HeldValue for this reason.
      if (v.len) std::memcpy(p + 2, v.text, v.len);
      break;
    default:
      break;
  }
}

// Stores `v` into definition `def`, replacing what it held.
Status StoreInto(Run& run, std::uint16_t def, const HeldValue& held) {
  // `def` stays good throughout, since freeing moves pool bytes but neither the stack nor the
  // glossary. The pool position does not, and is set anew at the end.
  RunMemory& m = run.memory;
  const Item& v = held.item;
  std::uint16_t ptr = Load(DefBytes(run, def) + kDefValueAt);
  if (ptr != kNoValue && ptr >= m.pool_used) {
    // A position outside the pool (only a damaged compiled file can leave
    // one): the definition holds no value, as the readers take it.
    SetValue(run, def, kNoValue);
    ptr = kNoValue;
  }
  if (ptr != kNoValue) {
    std::uint8_t* old = m.pool.data() + ptr;
    if (old[0] != 'W' && SameShape(old, v)) {
      WriteInPlace(old, v);
      return Status();
    }
    // The old value, with an array's elements, is gone before the new one is allocated. This frees
    // room for it, but when the allocation fails the variable is left undefined.
    SetValue(run, def, kNoValue);
    FreeValue(run, ptr);
  }
  auto at = AllocateValue(run, v);
  if (!at.ok()) return at.status();
  SetValue(run, def, *at);
  return Status();
}

// `q` names the array in `ref` and carries the 1-based index in `num`. The array is looked up
// again from the name instead of relying on an earlier position.
Status AssignElement(Run& run, const Item& q, const HeldValue& held) {
  RunMemory& m = run.memory;
  const std::uint16_t name = q.ref;
  if (DefBytes(run, name) == nullptr) return codes::kNotAVariable;
  const std::uint16_t def = FollowReferences(run, ChainEnd(run, name));
  if (def == 0) return codes::kUndefinedArray;
  const std::uint16_t block = Load(DefBytes(run, def) + kDefValueAt);
  if (block == kNoValue || block >= m.pool_used) return codes::kUndefinedArray;
  if (m.pool[block] != 'W') return codes::kNotAnArray;
  const int index = static_cast<int>(q.num);
  if (index < 1 || index > Load(m.pool.data() + block + 1)) return codes::kBadIndex;
  // Past the type byte and the count word: a block at 100 has element 3's word at 100 + 3 + 4 =
  // 107.
  const int slot_at = block + 3 + 2 * (index - 1);
  std::uint16_t ptr = Load(m.pool.data() + slot_at);
  if (ptr != kNoValue) {
    std::uint8_t* old = m.pool.data() + ptr;
    if (SameShape(old, held.item)) {
      WriteInPlace(old, held.item);
      return Status();
    }
    Put(m.pool.data() + slot_at, kNoValue);
    // Removing the old element lowers the block's position too if the element lay below it, so the
    // slot is computed again from `b`. If the allocation then fails, the element stays undefined.
    std::uint16_t b = block;
    RemoveBytes(run, ptr, StoredSize(m.pool.data() + ptr), &b);
    auto at = AllocateValue(run, held.item);
    if (!at.ok()) return at.status();
    Put(m.pool.data() + b + 3 + 2 * (index - 1), *at);
    return Status();
  }
  auto at = AllocateValue(run, held.item);
  if (!at.ok()) return at.status();
  Put(m.pool.data() + slot_at, *at);
  return Status();
}

// The name entry of a target reference: a name, or M->name.
format::Result<std::uint16_t> TargetName(Run& run, std::uint16_t ref) {
  // Temporaries and computed operands are values without a name, so they cannot be assigned to as
  // a plain variable.
  if (IsTempRef(ref) || IsOperandRef(ref)) return codes::kNotAVariable;
  auto e = EntryAt(run, ref);
  if (!e.ok()) return e.status();
  if ((*e)[0] == 'V' && format::KindOf(ref) == format::RefKind::kGlobal) {
    if (DefBytes(run, ref) == nullptr) return codes::kNotAVariable;
    return ref;
  }
  // In an 'A' entry a first word of 0 marks the memory variable form, and the second word is the
  // name's reference.
  if ((*e)[0] == 'A' && e->size() >= 5 && Load(e->data() + 1) == 0) {
    const std::uint16_t name = Load(e->data() + 3);
    if (DefBytes(run, name) == nullptr) return codes::kNotAVariable;
    return name;
  }
  return codes::kNotAVariable;
}

// A name operand of a declaration: a name or an array element target.
struct DeclOperand {
  std::uint16_t name = 0;
  int elements = 0;  // 0: a plain name
};
// A function result slot or temporary that holds an array element target.
bool IsElementTarget(Run& run, std::uint16_t ref) {
  if (IsTempRef(ref) || IsOperandRef(ref)) return true;
  auto e = EntryAt(run, ref);
  return e.ok() && (*e)[0] == 'I';
}

format::Result<DeclOperand> ReadDeclOperand(Run& run, std::uint16_t ref) {
  if (IsElementTarget(run, ref)) {
    Item q;
    Status s = ResolveItem(run, ref, q);
    if (!s.ok()) return s;
    // An element target carries the name in `ref` and the bracketed number in `num`, which a
    // declaration takes as the element count.
    if (q.type != 'Q' || DefBytes(run, q.ref) == nullptr) return codes::kNotAVariable;
    return DeclOperand{q.ref, static_cast<int>(q.num)};
  }
  auto name = TargetName(run, ref);
  if (!name.ok()) return name.status();
  return DeclOperand{*name, 0};
}

// A record of the current depth is emptied and used again. A defined or reference definition from
// elsewhere is hidden by a new record. An undefined one needs nothing yet: the first Assign makes
// the private record itself.
Status MakePrivate(Run& run, std::uint16_t name) {
  const std::uint16_t end = ChainEnd(run, name);
  if (IsRecordDef(end) && DepthOf(run, end) == run.depth) {
    Undefine(run, end);
    return Status();
  }
  if (Load(DefBytes(run, end) + kDefValueAt) != kNoValue || IsReference(run, end)) {
    std::uint16_t rec = 0;
    return PushRecord(run, name, kKindPrivate, kNoValue, rec);
  }
  return Status();
}

Status DeclareArray(Run& run, std::uint16_t name, int n) {
  std::uint16_t end = ChainEnd(run, name);
  // Unlike MakePrivate, an undefined name gets a record here too, because the element block needs
  // a definition of this depth to hang on.
  if (!(IsRecordDef(end) && DepthOf(run, end) == run.depth)) {
    Status s = PushRecord(run, name, kKindPrivate, kNoValue, end);
    if (!s.ok()) return s;
  }
  // Frees an earlier value or array of this depth before the new block is allocated. When the pool
  // is full the name is left undefined.
  Undefine(run, end);
  auto block = AllocateArray(run, n);
  if (!block.ok()) return block.status();
  SetValue(run, end, *block);
  return Status();
}

// The pattern operand of the ALL forms: a character value, first 10
// characters upper-cased.
Status ReadPattern(Run& run, std::uint16_t ref, std::array<char, 11>& out, int& length) {
  Item v;
  Status s = ResolveItem(run, ref, v);
  // A failure to resolve the operand is reported as wrong operands as well, not with its own code.
  if (!s.ok() || v.type != 'B') return codes::kWrongOperands;
  length = v.len < 10 ? v.len : 10;
  for (int i = 0; i < length; ++i) {
    char c = static_cast<char>(v.text[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    out[static_cast<std::size_t>(i)] = c;
  }
  return Status();
}

enum class PatternMode { kAll, kLike, kExcept };

bool Selected(PatternMode mode, std::string_view pattern, std::string_view name) {
  if (mode == PatternMode::kAll) return true;
  const bool m = PatternMatches(pattern, name);
  return mode == PatternMode::kLike ? m : !m;
}

Status ReadMode(Run& run, const ValueList& v, PatternMode mode, std::array<char, 11>& pattern,
                int& length) {
  length = 0;
  // Plain ALL takes no operand; LIKE and EXCEPT take exactly the pattern.
  if (mode == PatternMode::kAll) return v.count == 0 ? Status() : Status(codes::kWrongOperands);
  if (v.count != 1) return codes::kWrongOperands;
  return ReadPattern(run, v.refs[0], pattern, length);
}

// --- Verbs -------------------------------------------------------------------

Status AssignFromRef(Run& run, std::uint16_t target, std::uint16_t value_ref) {
  Item v;
  Status s = ResolveItem(run, value_ref, v);
  if (!s.ok()) return s;
  return Assign(run, target, v);
}

Status VerbAssign(Run& run, const ValueList& v) {
  if (v.count != 2) return codes::kWrongOperands;
  return AssignFromRef(run, v.refs[0], v.refs[1]);
}

// STORE value TO target [, target ...]
Status VerbStore(Run& run, const ValueList& v) {
  // The value, the word TO and at least one target.
  if (v.count < 3) return codes::kWrongOperands;
  static constexpr Keyword kTo[] = {{"TO", 2}};
  auto k = MatchKeyword(run, v.refs[1], kTo);
  if (!k.ok()) return k.status();
  Item value;
  Status s = ResolveItem(run, v.refs[0], value);
  if (!s.ok()) return s;
  // One copy serves all targets: each Assign may move the pool, and the value's text may lie in
  // it. Targets assigned before a failing one keep the new value.
  const HeldValue held(value);
  for (int i = 2; i < v.count; ++i) {
    s = Assign(run, v.refs[static_cast<std::size_t>(i)], held.item);
    if (!s.ok()) return s;
  }
  return Status();
}

// PUBLIC name | name[n], ...
Status VerbPublic(Run& run, const ValueList& v) {
  for (int i = 0; i < v.count; ++i) {
    auto op = ReadDeclOperand(run, v.refs[static_cast<std::size_t>(i)]);
    if (!op.ok()) return op.status();
    const std::uint16_t name = op->name;
    // A link means private records lie over the name entry, and these would keep hiding a public
    // value.
    if (LinkOf(run, name) != 0) return codes::kPublicHasPrivates;
    if (op->elements > 0) {
      // An array is always made anew on the name entry, dropping its old value, whereas a plain
      // name that already has a value keeps it.
      Undefine(run, name);
      auto block = AllocateArray(run, op->elements);
      if (!block.ok()) return block.status();
      SetValue(run, name, *block);
      continue;
    }
    if (Load(DefBytes(run, name) + kDefValueAt) != kNoValue) continue;
    // A new public variable starts as logical false, or as true when its name is NALO.
    auto at = AllocateValue(run, Item::Logical(NameText(run, name) == "NALO"));
    if (!at.ok()) return at.status();
    SetValue(run, name, *at);
  }
  return Status();
}

// PRIVATE and DECLARE: name | name[n], ...
Status VerbPrivate(Run& run, const ValueList& v) {
  for (int i = 0; i < v.count; ++i) {
    auto op = ReadDeclOperand(run, v.refs[static_cast<std::size_t>(i)]);
    if (!op.ok()) return op.status();
    // Operands are taken one by one, so those before a failing one stay declared.
    Status s =
        op->elements > 0 ? DeclareArray(run, op->name, op->elements) : MakePrivate(run, op->name);
    if (!s.ok()) return s;
  }
  return Status();
}

Status VerbRelease(Run& run, const ValueList& v) {
  for (int i = 0; i < v.count; ++i) {
    auto op = ReadDeclOperand(run, v.refs[static_cast<std::size_t>(i)]);
    if (!op.ok()) return op.status();
    // Only the visible definition is emptied, and its record keeps hiding older ones until its
    // depth is released. For a reference this cuts the tie and leaves the other variable's value
    // alone.
    Undefine(run, ChainEnd(run, op->name));
  }
  return Status();
}

Status ReleaseAll(Run& run, const ValueList& v, PatternMode mode) {
  std::array<char, 11> pattern{};
  int length = 0;
  Status s = ReadMode(run, v, mode, pattern, length);
  if (!s.ok()) return s;
  const std::string_view p(pattern.data(), static_cast<std::size_t>(length));
  RunMemory& m = run.memory;
  // Records of the current depth are on top, so the walk ends at the first of another depth.
  // Public variables and those of callers are not reached. Undefine leaves the stack's size alone,
  // so `r` stays in step.
  for (int r = m.stack_used - kRecordSize; r >= 0; r -= kRecordSize) {
    const auto def = static_cast<std::uint16_t>(r + 1);
    if (DepthOf(run, def) != run.depth) break;
    if (Selected(mode, p, NameText(run, NameOfRecord(run, def)))) Undefine(run, def);
  }
  return Status();
}
Status VerbReleaseAll(Run& run, const ValueList& v) {
  return ReleaseAll(run, v, PatternMode::kAll);
}
Status VerbReleaseLike(Run& run, const ValueList& v) {
  return ReleaseAll(run, v, PatternMode::kLike);
}
Status VerbReleaseExcept(Run& run, const ValueList& v) {
  return ReleaseAll(run, v, PatternMode::kExcept);
}

Status PrivateAll(Run& run, const ValueList& v, PatternMode mode) {
  std::array<char, 11> pattern{};
  int length = 0;
  Status s = ReadMode(run, v, mode, pattern, length);
  if (!s.ok()) return s;
  const std::string_view p(pattern.data(), static_cast<std::size_t>(length));
  // MakePrivate pushes stack records but adds no glossary entries, so the size read once holds for
  // the whole walk.
  const int used = GlossaryUsed(run);
  for (int i = 0; i < used;) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t n = AreaEntrySize(e);
    if (n == 0) break;
    if (e[0] == 'V') {
      const std::uint16_t name = format::GlobalRef(static_cast<std::uint16_t>(i));
      if (Selected(mode, p, NameText(run, name))) {
        s = MakePrivate(run, name);
        if (!s.ok()) return s;
      }
    }
    i += static_cast<int>(n);
  }
  return Status();
}
Status VerbPrivateAll(Run& run, const ValueList& v) {
  return PrivateAll(run, v, PatternMode::kAll);
}
Status VerbPrivateLike(Run& run, const ValueList& v) {
  return PrivateAll(run, v, PatternMode::kLike);
}
Status VerbPrivateExcept(Run& run, const ValueList& v) {
  return PrivateAll(run, v, PatternMode::kExcept);
}

Status VerbClearMemory(Run& run, const ValueList& v) {
  if (v.count != 0) return codes::kWrongOperands;
  ClearMemory(run);
  return Status();
}

// PARAMETERS p1, ..., pn
Status VerbParameters(Run& run, const ValueList& v) {
  run.hold_off = false;
  // A negative count means no call's arguments are waiting; DropParameters sets it so once they
  // were taken.
  if (run.pending_parameters < 0) return codes::kNoParameters;
  if (run.pending_parameters != v.count) {
    // The hidden variables of a mismatched call are released here, as no later PARAMETERS would
    // take them.
    DropParameters(run);
    return codes::kParameterCount;
  }
  Status s;
  for (int k = 0; k < v.count && s.ok(); ++k) {
    const std::uint16_t formal = v.refs[static_cast<std::size_t>(k)];
    const std::uint16_t passed = run.parameters[static_cast<std::size_t>(k)];
    auto pk = TargetName(run, formal);
    if (!pk.ok()) {
      s = pk.status();
      break;
    }
    auto e = EntryAt(run, passed);
    // Only a plain name goes by reference. Constants, hidden variables and names whose mark byte
    // is set (they read as fields) are copied.
    const bool by_value = !e.ok() || (*e)[0] != 'V' || (*e)[1] != 0;
    if (by_value) {
      Item value;
      s = ResolveItem(run, passed, value);
      if (!s.ok()) break;
      const HeldValue held(value);
      std::uint16_t end = ChainEnd(run, *pk);
      // The formal name needs a record of this depth, or the copy would overwrite a variable of
      // the same name in a caller.
      if (!(IsRecordDef(end) && DepthOf(run, end) == run.depth)) {
        s = PushRecord(run, *pk, kKindPrivate, kNoValue, end);
        if (!s.ok()) break;
      }
      s = StoreInto(run, end, held);
      continue;
    }
    // Found before the record is pushed: when the formal and the passed name are the same, the
    // chain end afterwards would be the new reference itself. The result is a final definition, so
    // references do not stack up.
    const std::uint16_t target =
        DefBytes(run, passed) == nullptr ? 0 : FollowReferences(run, ChainEnd(run, passed));
    if (target == 0) {
      s = codes::kUndefinedVariable;
      break;
    }
    std::uint16_t rec = 0;
    s = PushRecord(run, *pk, kKindReference, target, rec);
    if (!s.ok()) break;
    // Hides the passed variable under its own name in this procedure, leaving it reachable through
    // the formal. When both names are the same, the reference just pushed is already of this depth
    // and nothing is added.
    const std::uint16_t end = ChainEnd(run, passed);
    if (!(IsRecordDef(end) && DepthOf(run, end) == run.depth))
      s = PushRecord(run, passed, kKindPrivate, kNoValue, rec);
  }
  // Runs after success and failure alike. Values passed in hidden variables were copied above, so
  // these can go.
  DropParameters(run);
  return s;
}

}  // namespace

RunMemory& Memory(Run& run) { return run.memory; }

void StartNames(Run& run) {
  ++run.memory.names_generation;
  // Every name starts the run without a value, a record or a field mark,
  // whatever bytes the file holds after the type byte.
  const int used = GlossaryUsed(run);
  for (int i = 0; i < used;) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t size = AreaEntrySize(e);
    if (size == 0) break;
    if (e[0] == 'V' && size >= 8) {
      // The mark byte, the value and the link are reset together; a link left over would point at
      // stack records this run never pushed.
      e[1] = 0;
      Put(e.data() + kDefValueAt, kNoValue);
      Put(e.data() + kDefLinkAt, 0);
    }
    i += static_cast<int>(size);
  }
}

// Bytes taken in the pool from the type byte on: "ABC" takes 5, an array of 5 elements 13, its
// element values not included. An unknown type gives 0, which stops the pool walk.
int StoredSize(const std::uint8_t* p) {
  switch (p[0]) {
    case 'N':
    case 'D':
    case 'M':
      return 9;
    case 'L':
      return 2;
    case 'B':
      return 2 + p[1];
    case 'W':
      return 3 + 2 * Load(p + 1);
    default:
      return 0;
  }
}

// The caller clears the word that held `ptr` first, since the repair after the move changes only
// pointers above it. A position outside the pool is ignored.
void FreeValue(Run& run, std::uint16_t ptr) {
  ++run.memory.names_generation;
  RunMemory& m = run.memory;
  if (ptr == kNoValue || ptr >= m.pool_used) return;
  if (m.pool[ptr] == 'W') {
    // Elements first, each freed as the block moves with them.
    for (;;) {
      const int n = Load(m.pool.data() + ptr + 1);
      int k = 0;
      while (k < n && Load(m.pool.data() + ptr + 3 + 2 * k) == kNoValue) ++k;
      if (k == n) break;
      const std::uint16_t e = Load(m.pool.data() + ptr + 3 + 2 * k);
      // The slot is cleared before its value goes, for the same reason. Passing `ptr` keeps the
      // block's position right after each move, and the count and slots are read again from there.
      Put(m.pool.data() + ptr + 3 + 2 * k, kNoValue);
      RemoveBytes(run, e, StoredSize(m.pool.data() + e), &ptr);
    }
  }
  RemoveBytes(run, ptr, StoredSize(m.pool.data() + ptr), nullptr);
}

// Values are appended at the pool's end, which keeps them back to back. The caller must store the
// returned position in a definition, element or hidden variable before anything is freed, or the
// repair cannot find it.
format::Result<std::uint16_t> AllocateValue(Run& run, const Item& item) {
  ++run.memory.names_generation;
  RunMemory& m = run.memory;
  int size = 0;
  switch (item.type) {
    case 'N':
    case 'D':
    case 'M':
      size = 9;
      break;
    case 'L':
      size = 2;
      break;
    case 'B':
      size = 2 + item.len;
      break;
    default:
      return codes::kTypeMismatch;
  }
  // Room is tested before writing: a 9-byte number is refused when 5991 bytes are in use, as the
  // sum reaches 6000.
  if (m.pool_used + size >= kMemoryPoolSize) return ErrorCode::kMemvarOverflow;
  WriteInPlace(m.pool.data() + m.pool_used, item);
  const auto at = static_cast<std::uint16_t>(m.pool_used);
  m.pool_used += size;
  return at;
}

// A result of 0 means no such name or a reference that leads nowhere. Any other result may still
// have no value, so callers test DefinitionValue too.
std::uint16_t VisibleDefinition(Run& run, std::uint16_t name_ref) {
  if (DefBytes(run, name_ref) == nullptr) return 0;
  return FollowReferences(run, ChainEnd(run, name_ref));
}

std::uint16_t DefinitionValue(Run& run, std::uint16_t def) {
  std::uint8_t* p = DefBytes(run, def);
  return p == nullptr ? kNoValue : Load(p + kDefValueAt);
}

// `entry` must be the bytes of name_ref's own entry; they are read without a check.
Status ReadVariableAt(Run& run, std::uint16_t name_ref, const std::uint8_t* entry, Item& out) {
  // The common cases first: a name with no records, or with one private
  // record (a variable of the main program or of one procedure).
  RunMemory& m = run.memory;
  std::uint16_t link = Load(entry + kDefLinkAt);
  std::uint16_t ptr = kNoValue;
  if (link == 0) {
    ptr = Load(entry + kDefValueAt);
  } else if (link - 1 + kRecordSize <= m.stack_used) {
    const std::uint8_t* r = m.stack.data() + (link - 1);
    // A longer chain or a reference record needs the full walk of ReadVariable.
    if (Load(r + kDefLinkAt) != 0 || r[kRecordKindAt] != kKindPrivate)
      return ReadVariable(run, name_ref, out);
    ptr = Load(r + kDefValueAt);
  } else {
    return ReadVariable(run, name_ref, out);
  }
  if (ptr == kNoValue || ptr >= m.pool_used) return codes::kUndefinedVariable;
  const std::uint8_t* p = m.pool.data() + ptr;
  // A whole array is handed out as its block's position, without touching the elements.
  if (p[0] == 'W') {
    out = Item{};
    out.type = 'W';
    out.ref = ptr;
    out.num = ptr;
    return Status();
  }
  LoadStored(p, out);
  return Status();
}

// Gives the same results as ReadVariableAt but walks the whole chain, so it works for any depth of
// hiding and for references.
Status ReadVariable(Run& run, std::uint16_t name_ref, Item& out) {
  const std::uint16_t def = VisibleDefinition(run, name_ref);
  if (def == 0) return codes::kUndefinedVariable;
  const std::uint16_t ptr = DefinitionValue(run, def);
  RunMemory& m = run.memory;
  if (ptr == kNoValue || ptr >= m.pool_used) return codes::kUndefinedVariable;
  const std::uint8_t* p = m.pool.data() + ptr;
  if (p[0] == 'W') {
    out = Item{};
    out.type = 'W';
    out.ref = ptr;
    out.num = ptr;
    return Status();
  }
  out = ItemFromStored(p);
  return Status();
}

// The order of the tests decides the error: no definition, no value, no array, a bad index, and
// last an element that was never assigned.
Status ReadArrayElement(Run& run, std::uint16_t name_ref, const Item& index, Item& out) {
  const std::uint16_t def = VisibleDefinition(run, name_ref);
  if (def == 0) return codes::kNotAnArray;
  const std::uint16_t block = DefinitionValue(run, def);
  RunMemory& m = run.memory;
  if (block == kNoValue) return codes::kUndefinedArray;
  if (m.pool[block] != 'W') return codes::kNotAnArray;
  if (index.type != 'N') return codes::kBadIndex;
  auto n = ToSigned32(index.num);
  if (!n.ok() || *n < 1 || *n > Load(m.pool.data() + block + 1)) return codes::kBadIndex;
  const std::uint16_t ptr = Load(m.pool.data() + block + 3 + 2 * (*n - 1));
  if (ptr == kNoValue) return codes::kUndefinedElement;
  out = ItemFromStored(m.pool.data() + ptr);
  return Status();
}

format::Result<int> TargetIndex(const Item& index) {
  if (index.type != 'N') return codes::kBadIndex;
  auto n = ToSigned32(index.num);
  // Checks only the general range 1 to 4096, because the array may not exist yet when its size is
  // declared. AssignElement tests the index against the real count.
  if (!n.ok() || *n < 1 || *n > kMaxArrayElements) return codes::kArraySize;
  return static_cast<int>(*n);
}

Status Assign(Run& run, std::uint16_t target, const Item& value) {
  ++run.memory.names_generation;
  // Whole arrays and element targets cannot be stored as values.
  if (value.type == 'W' || value.type == '-' || value.type == 'Q') return codes::kTypeMismatch;
  if (StoreInPlace(run, target, value)) return Status();
  // The text may lie in the pool: in assigning A to B, freeing B's old value can shift the bytes
  // of A before they are copied.
  const HeldValue held(value);
  // The common case first: a name whose visible definition is one defined
  // private record.
  if (target >= 0x8100 && !IsTempRef(target) && !IsOperandRef(target)) {
    const int off = (target & 0x7FFF) - 0x100;
    if (off + 8 <= GlossaryUsed(run)) {
      const std::uint8_t* e = run.pool.data() + static_cast<std::size_t>(run.glossary_at + 2 + off);
      const std::uint16_t link = Load(e + kDefLinkAt);
      RunMemory& m = run.memory;
      if (e[0] == 'V' && link != 0 && link < 0x8000 && link - 1 + kRecordSize <= m.stack_used) {
        const std::uint8_t* r = m.stack.data() + (link - 1);
        // An undefined record is left to the general path, which may have to push a record for the
        // current depth instead.
        if (Load(r + kDefLinkAt) == 0 && r[kRecordKindAt] == kKindPrivate &&
            Load(r + kDefValueAt) != kNoValue)
          return StoreInto(run, link, held);
      }
    }
  }
  if (IsElementTarget(run, target)) {
    Item q;
    Status s = ResolveItem(run, target, q);
    if (!s.ok()) return s;
    if (q.type != 'Q') return codes::kNotAVariable;
    return AssignElement(run, q, held);
  }
  auto name = TargetName(run, target);
  if (!name.ok()) return name.status();
  const std::uint16_t end = ChainEnd(run, *name);
  std::uint16_t def = FollowReferences(run, end);
  if (def == 0) return codes::kNotAVariable;
  // An undefined name gets a private record of the current depth, so a variable first assigned in
  // a procedure disappears when that depth is released. When a reference led here, `def` differs
  // from `end` and the value goes to the definition referred to.
  if (DefinitionValue(run, def) == kNoValue && def == end &&
      !(IsRecordDef(end) && DepthOf(run, end) == run.depth)) {
    Status s = PushRecord(run, *name, kKindPrivate, kNoValue, def);
    if (!s.ok()) return s;
  }
  return StoreInto(run, def, held);
}

format::Result<std::uint16_t> FindName(Run& run, std::string_view text, bool create) {
  std::array<char, 10> name{};
  std::size_t n = 0;
  for (char c : text) {
    // A blank, a zero or the 10th character ends the name, so names that differ only later are one
    // name. A text without any letters is refused before the search.
    if (c == ' ' || c == 0 || n == name.size()) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    name[n++] = c;
  }
  const std::string_view want(name.data(), n);
  if (n == 0) return codes::kUndefinedVariable;
  const int used = GlossaryUsed(run);
  for (int i = 0; i < used;) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t size = AreaEntrySize(e);
    if (size == 0) break;
    const std::uint16_t ref = format::GlobalRef(static_cast<std::uint16_t>(i));
    if (e[0] == 'V' && GlossaryName(run, ref) == want) return ref;
    i += static_cast<int>(size);
  }
  if (!create) return codes::kUndefinedVariable;
  // Six fixed bytes, the letters and a zero. The glossary's length word takes 2 bytes of its size
  // and is left out of the room.
  const int size = 7 + static_cast<int>(n);
  if (run.glossary_size - 2 - used < size) return codes::kNoRoomForName;
  std::uint8_t* p = run.pool.data() + run.glossary_at + 2 + used;
  p[0] = 'V';
  p[1] = 0;
  Put(p + 2, kNoValue);
  Put(p + 4, 0);
  std::memcpy(p + 6, name.data(), n);
  p[6 + n] = 0;
  // Raising the length is what makes the entry visible to the walks, so it comes after the entry
  // is complete.
  format::StoreU16At(run.pool, static_cast<std::size_t>(run.glossary_at),
                     static_cast<std::uint16_t>(used + size));
  const std::uint16_t ref = format::GlobalRef(static_cast<std::uint16_t>(used));
  if (run.module != nullptr && run.module->dispatch != nullptr &&
      run.module->dispatch->hooks.name_added != nullptr) {
    ++run.memory.names_generation;  // the name may now read as a field
    run.module->dispatch->hooks.name_added(run, ref);
  }
  return ref;
}

void ReleaseDepth(Run& run, int depth) {
  ++run.memory.names_generation;
  RunMemory& m = run.memory;
  // Pops from the top while the depth matches, so deeper records have to be released first.
  while (m.stack_used >= kRecordSize) {
    const auto def = static_cast<std::uint16_t>(m.stack_used - kRecordSize + 1);
    std::uint8_t* r = DefBytes(run, def);
    if (r[kRecordDepthAt] != depth) break;
    const std::uint16_t hides = Load(r + kRecordHidesAt);
    std::uint8_t* h = DefBytes(run, hides);
    // The hidden definition becomes the chain's end again and with it the visible one.
    if (h != nullptr) Put(h + kDefLinkAt, 0);
    // A reference record owns no pool value and is simply popped.
    if (r[kRecordKindAt] == kKindPrivate) {
      const std::uint16_t ptr = Load(r + kDefValueAt);
      Put(r + kDefValueAt, kNoValue);
      if (ptr != kNoValue) FreeValue(run, ptr);
    }
    m.stack_used -= kRecordSize;
  }
}

Status PassParameter(Run& run, std::uint16_t ref, std::uint16_t& out) {
  ++run.memory.names_generation;
  Item value;
  // Resolved even when the reference itself is passed on, so an undefined variable fails at the
  // call.
  Status s = ResolveItem(run, ref, value);
  if (!s.ok()) return s;
  if (!IsTempRef(ref)) {
    auto e = EntryAt(run, ref);
    if (e.ok() && format::KindOf(ref) == format::RefKind::kGlobal &&
        ((*e)[0] == 'V' || (*e)[0] == 'A')) {
      // Names and 'A' entries are handed over as they are. This comes before the type test, which
      // is why a whole array can be passed by name.
      out = ref;
      return Status();
    }
  }
  if (value.type == 'W' || value.type == '-' || value.type == 'Q') return codes::kTypeMismatch;
  const HeldValue held(value);
  // A hidden variable: the first free result slot after the global
  // glossary, or a new one.
  const int start = run.global_glossary_size - 2;
  const int used = GlossaryUsed(run);
  int slot = -1;
  for (int i = start; i < used;) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t size = AreaEntrySize(e);
    if (size == 0) break;
    // A result slot whose word is 0 is free and can be taken over, which keeps the glossary from
    // growing with each call.
    if (e[0] == 'I' && Load(e.data() + 1) == 0) {
      slot = i;
      break;
    }
    i += static_cast<int>(size);
  }
  if (slot < 0) {
    if (run.glossary_size - 2 - used < 3) return ErrorCode::kEndOfGlossary;
    slot = used;
    format::StoreU16At(run.pool, static_cast<std::size_t>(run.glossary_at),
                       static_cast<std::uint16_t>(used + 3));
  }
  auto at = AllocateValue(run, held.item);
  if (!at.ok()) {
    std::uint8_t* p = run.pool.data() + run.glossary_at + 2 + slot;
    // A slot just added has no valid bytes yet. Writing it as a free one keeps the glossary
    // measurable for later walks.
    p[0] = 'I';
    Put(p + 1, 0);
    return at.status();
  }
  std::uint8_t* p = run.pool.data() + run.glossary_at + 2 + slot;
  // As a 'T' entry the slot is seen by the pointer repair, so its value is still found after the
  // pool moves.
  p[0] = 'T';
  Put(p + 1, *at);
  out = format::GlobalRef(static_cast<std::uint16_t>(slot));
  return Status();
}

void DropParameters(Run& run) {
  ++run.memory.names_generation;
  // Hidden variables live only between a DO and the PARAMETERS that takes
  // them: every one is released.
  for (int i = run.global_glossary_size - 2; i >= 0 && i < GlossaryUsed(run);) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t size = AreaEntrySize(e);
    if (size == 0) break;
    if (e[0] == 'T') {
      const std::uint16_t ptr = Load(e.data() + 1);
      // The slot is turned free before its value is released, so the repair does not treat it as a
      // pointer. The glossary keeps its length and the slot can be used again.
      e[0] = 'I';
      Put(e.data() + 1, 0);
      FreeValue(run, ptr);
    }
    i += static_cast<int>(size);
  }
  run.pending_parameters = -1;
}

void ClearMemory(Run& run) {
  ++run.memory.names_generation;
  // Goes from the deepest level outward to match the stack's order, callers' records included. The
  // links are gone by the time the name entries, which hold the public values, are emptied below.
  // The names stay in the glossary.
  for (int d = run.depth; d >= 0; --d) ReleaseDepth(run, d);
  const int used = GlossaryUsed(run);
  for (int i = 0; i < used;) {
    std::span<std::uint8_t> e = GlossaryArea(run).subspan(static_cast<std::size_t>(i));
    const std::size_t size = AreaEntrySize(e);
    if (size == 0) break;
    if (e[0] == 'V' && size >= 8) Undefine(run, format::GlobalRef(static_cast<std::uint16_t>(i)));
    i += static_cast<int>(size);
  }
}

bool PatternMatches(std::string_view pattern, std::string_view name) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const char p = pattern[i];
    // Everything after the star is ignored, and the star may stand for nothing: "AB*" matches
    // "AB".
    if (p == '*') return true;
    if (i >= name.size()) return p == '?' && i + 1 == pattern.size();
    if (p != '?' && p != name[i]) return false;
  }
  return i == name.size();
}

VerbHandler AssignHandler() { return VerbAssign; }

void RegisterVariableVerbs(Dispatch& d) {
  auto V = [](VerbCode c) { return static_cast<std::uint16_t>(c); };
  RegisterVerb(d, V(VerbCode::kAssign), VerbAssign);
  RegisterVerb(d, V(VerbCode::kStore), VerbStore);
  RegisterVerb(d, V(VerbCode::kPublic), VerbPublic);
  // PRIVATE and DECLARE can share a handler because each operand itself tells a plain name from an
  // array.
  RegisterVerb(d, V(VerbCode::kPrivate), VerbPrivate);
  RegisterVerb(d, V(VerbCode::kDeclare), VerbPrivate);
  RegisterVerb(d, V(VerbCode::kRelease), VerbRelease);
  RegisterVerb(d, V(VerbCode::kReleaseAll), VerbReleaseAll);
  RegisterVerb(d, V(VerbCode::kReleaseAllLike), VerbReleaseLike);
  RegisterVerb(d, V(VerbCode::kReleaseAllExcept), VerbReleaseExcept);
  RegisterVerb(d, 227, VerbPrivateAll);
  RegisterVerb(d, 228, VerbPrivateLike);
  RegisterVerb(d, 229, VerbPrivateExcept);
  RegisterVerb(d, V(VerbCode::kClearMemory), VerbClearMemory);
  RegisterVerb(d, V(VerbCode::kParameters), VerbParameters);
}

}  // namespace runtime
