// Memory variables: name entries in the glossary area, the private stack,
// the 6,000-byte pool with compaction, arrays, hidden variables, and the
// operations every layer uses to read and assign them. The declaration and
// assignment verbs, DO ... WITH / PARAMETERS and CLEAR MEMORY are here too.
//
// Pointers into the pool may move whenever a value is freed: hold none
// across an assignment or a release.
#ifndef RUNTIME_CORE_MEMVARS_H_
#define RUNTIME_CORE_MEMVARS_H_

#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/glossary.h"
#include "runtime/core/memory.h"
#include "runtime/core/value.h"

namespace runtime {

// Reads a name entry's visible value (field marks aside: the caller checks
// them). 12 for an undefined variable; an array gives an item of type 'W'.
format::Status ReadVariable(Run& run, std::uint16_t name_ref, Item& out);

// The same for a name entry already found (`entry` at its type byte).
format::Status ReadVariableAt(Run& run, std::uint16_t name_ref, const std::uint8_t* entry,
                              Item& out);

// Reads element `index` of the array held by the name.
format::Status ReadArrayElement(Run& run, std::uint16_t name_ref, const Item& index, Item& out);

// Checks an index for an array element target (1 .. 4096, else 1224).
format::Result<int> TargetIndex(const Item& index);

// The one store operation: target is a name reference, an M-> alias
// reference, or a temporary holding an array element target ('Q').
format::Status Assign(Run& run, std::uint16_t target, const Item& value);

// A little-endian word of the private stack or a name entry.
inline std::uint16_t Load16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A value into a name whose visible definition is the name entry itself or
// one private record, holding a value of the same type and size (numbers
// and dates count as one): overwritten in place, as the steps of Assign
// would do it, without copying the value first (nothing moves). False
// when the case is any other.
//
// InPlaceValueAt is its first half: the pool offset of that visible
// definition's value, kNoValue when the definition is of another form.
inline std::uint16_t InPlaceValueAt(Run& run, std::uint16_t target) {
  if (target < 0x8100 || IsTempRef(target) || IsOperandRef(target)) return kNoValue;
  const int off = (target & 0x7FFF) - 0x100;
  if (off + 8 > GlossaryUsed(run)) return kNoValue;
  const std::uint8_t* e = run.pool.data() + static_cast<std::size_t>(run.glossary_at + 2 + off);
  if (e[0] != 'V') return kNoValue;
  const RunMemory& m = run.memory;
  const std::uint16_t link = Load16(e + kDefLinkAt);
  if (link == 0) return Load16(e + kDefValueAt);
  if (link >= 0x8000 || link - 1 + kRecordSize > m.stack_used) return kNoValue;
  const std::uint8_t* r = m.stack.data() + (link - 1);
  if (Load16(r + kDefLinkAt) != 0 || r[kRecordKindAt] != kKindPrivate) return kNoValue;
  return Load16(r + kDefValueAt);
}

// The store of StoreInPlace into the value at pool offset `ptr`: false
// when there is no value there or it is not of the same kind and size.
inline bool StoreAtValue(Run& run, std::uint16_t ptr, const Item& value) {
  RunMemory& m = run.memory;
  if (ptr == kNoValue || ptr >= m.pool_used) return false;
  std::uint8_t* p = m.pool.data() + ptr;
  switch (value.type) {
    case 'N':
    case 'D':
      if (p[0] != 'N' && p[0] != 'D') return false;
      p[0] = value.type;
      std::memcpy(p + 1, &value.num, 8);
      return true;
    case 'L':
      if (p[0] != 'L') return false;
      p[1] = value.logical ? 1 : 0;
      return true;
    case 'B':
      if (p[0] != 'B' || p[1] != value.len) return false;
      MoveText(p + 2, value.text, value.len);  // may be the same text
      return true;
    default:
      return false;
  }
}

inline bool StoreInPlace(Run& run, std::uint16_t target, const Item& value) {
  return StoreAtValue(run, InPlaceValueAt(run, target), value);
}


// Finds a name entry by its text (up to a blank, at most 10 characters,
// upper-cased); with `create` appends a new one when absent (1106 when the
// glossary area is full), else 12.
format::Result<std::uint16_t> FindName(Run& run, std::string_view text, bool create);

// The hooks of the loop.
void ReleaseDepth(Run& run, int depth);
format::Status PassParameter(Run& run, std::uint16_t ref, std::uint16_t& out);
void DropParameters(Run& run);

// Clears every variable (CLEAR MEMORY).
void ClearMemory(Run& run);

// Clears the run-time bytes of every name entry (before the first step).
void StartNames(Run& run);

// Registers the variable verbs.
void RegisterVariableVerbs(Dispatch& d);

// The handler of the assignment verb (`=`), which the evaluator replaces by
// its own direct store for a record it holds in compact form.
VerbHandler AssignHandler();

// Walks the definitions of the name entry: the visible one (reference
// records followed) or 0 when there is none.
std::uint16_t VisibleDefinition(Run& run, std::uint16_t name_ref);
// The value pointer of a definition; kNoValue when undefined.
std::uint16_t DefinitionValue(Run& run, std::uint16_t def);

// Frees the pool value at `ptr` (an array with its elements).
void FreeValue(Run& run, std::uint16_t ptr);
// Allocates `item` in the pool; 1071 when it does not fit.
format::Result<std::uint16_t> AllocateValue(Run& run, const Item& item);
// The size of the pool value at `ptr`.
int StoredSize(const std::uint8_t* p);

// Pattern matching of RELEASE ALL / PRIVATE ALL / SAVE TO: "*" matches the
// rest, "?" one character or nothing at the end.
bool PatternMatches(std::string_view pattern, std::string_view name);

}  // namespace runtime

#endif  // RUNTIME_CORE_MEMVARS_H_
