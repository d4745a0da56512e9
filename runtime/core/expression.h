// The expression evaluator: operand lists of the current record, postfix
// element lists, resolution of every glossary element to a value, lazy
// function calls through result slots (IIF evaluates only the branch it
// takes), the per-record temporaries, and the built-in function table.
//
// It joins the interpreter loop through the hooks of dispatch.h; verb
// handlers of every layer read operands through Resolve (dispatch form) or
// ResolveItem (evaluator form).
#ifndef RUNTIME_CORE_EXPRESSION_H_
#define RUNTIME_CORE_EXPRESSION_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/memory.h"
#include "runtime/core/value.h"
#include "runtime/core/value_codes.h"

namespace runtime {

// Installs the evaluator's hooks and the verbs of values and variables.
void InstallValueLayer(Dispatch& d);

// The value of a reference, for reading. Text items point at bytes that
// stay in place until the record ends or a memory variable is freed.
format::Status ResolveItem(Run& run, std::uint16_t ref, Item& out);

// Copies the texts of every live item that points into the memory pool
// into the temporaries (before the pool compacts).
void PinLiveItems(Run& run);

// Stores an item as a temporary of the current record; returns its ref.
format::Result<std::uint16_t> StoreTemp(Run& run, const Item& item);

// Evaluates one element list of the current record view.
format::Status EvaluateElements(Run& run, std::span<const std::uint8_t> words, int count, Item& out,
                                std::uint16_t& single_ref);

// The bytes of a glossary entry (local through the current record view,
// global in the glossary area); 1057 outside.
format::Result<std::span<std::uint8_t>> EntryAt(Run& run, std::uint16_t ref);

// Size of an entry of the glossary area or a local glossary, the runtime's
// own forms included; 0 when it does not fit.
std::size_t RuntimeEntrySize(std::span<const std::uint8_t> e);

// Evaluates the operands of `view` into `values` (used by the loop through
// its hook and by records compiled at run time).
format::Status EvaluateRecord(Run& run, const RecordView& view, ValueList& values);

// The view of the loop's current record.
RecordView CurrentView(Run& run);
// Replaces the record view (macros); returns the previous one.
RecordView SwapView(Run& run, const RecordView& view);

// Field values belong to the data engine, which installs its resolvers;
// until then a field read answers 1998. `FieldValue` takes a name entry
// whose field mark is set, `AliasFieldValue` an alias element ("A" with a
// work area, or "Z" text).
using FieldResolver = format::Status (*)(Run& run, std::uint16_t ref, Item& out);
void SetFieldResolvers(FieldResolver field, FieldResolver alias_field);
format::Status FieldValue(Run& run, std::uint16_t ref, Item& out);
format::Status AliasFieldValue(Run& run, std::uint16_t ref, Item& out);

// Registers the functions of the core (functions.cc).
void RegisterCoreFunctions();
void RegisterUserFunctions();

// --- Built-in functions ----------------------------------------------------

// FunctionArgs and kMaxArguments: memory.h (the calls in progress keep
// theirs in the run's memory).

struct FunctionOut {
  Item item;
  TextScratch text;  // only the bytes of a text result are written
  void SetText(std::string_view t) {
    const std::size_t n = t.size() < text.size() - 1 ? t.size() : text.size() - 1;
    // Byte by byte from the front (t may lie in text, at or after its
    // start): results are mostly short, where a call would cost more.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<std::uint8_t>(t[i]);
    Fresh('B').text = text.data();
    item.len = static_cast<std::uint8_t>(n);
  }
  void SetNumber(double v) { Fresh('N').num = v; }
  void SetLogical(bool v) { Fresh('L').logical = v; }
  void SetDate(double v) { Fresh('D').num = v; }

 private:
  // The item as Item's constructors leave it, of type `type`: set in place
  // rather than built aside and copied.
  Item& Fresh(std::uint8_t type) {
    item.type = type;
    item.logical = false;
    item.len = 0;
    item.num = 0;
    item.text = nullptr;
    item.ref = 0;
    return item;
  }
};

using FunctionHandler = format::Status (*)(Run& run, const FunctionArgs& args, FunctionOut& out);

// Installs a handler for a function code (page in the high byte).
void RegisterFunction(std::uint16_t code, FunctionHandler handler);

// Argument helpers for handlers: 1088 when absent, 1074 for another type.
inline bool HasArg(const FunctionArgs& a, int i) {
  return i < a.count && a.items[static_cast<std::size_t>(i)].type != '-';
}
inline format::Result<double> ArgNumber(const FunctionArgs& a, int i) {
  if (!HasArg(a, i)) return codes::kMissingArgument;
  const Item& it = a.items[static_cast<std::size_t>(i)];
  if (it.type != 'N') return format::ErrorCode::kWrongInputType;
  return it.num;
}
inline format::Result<std::string_view> ArgText(const FunctionArgs& a, int i) {
  if (!HasArg(a, i)) return codes::kMissingArgument;
  const Item& it = a.items[static_cast<std::size_t>(i)];
  if (it.type != 'B') return format::ErrorCode::kWrongInputType;
  return it.view();
}

// Runs one function on already evaluated arguments (TYPE() and the tests).
format::Status CallFunction(Run& run, std::uint16_t code, const FunctionArgs& args,
                            FunctionOut& out);

// Converts an item to the dispatch form; its bytes live in the temporaries.
format::Result<Value> ItemToValue(Run& run, const Item& item);
Item ItemFromStored(const std::uint8_t* p);

// Fills `out` from a stored value (type byte at `p`), field by field: an
// item returned by value and copied whole stalls on its partial stores.
inline void LoadStored(const std::uint8_t* p, Item& out) {
  out.type = p[0];
  switch (p[0]) {
    case 'N':
    case 'D':
    case 'M':
      __builtin_memcpy(&out.num, p + 1, 8);  // little-endian host
      return;
    case 'L':
      out.logical = p[1] != 0;
      return;
    case 'B':
      out.len = p[1];
      out.text = p + 2;
      return;
    default:
      out = ItemFromStored(p);
      return;
  }
}

}  // namespace runtime

#endif  // RUNTIME_CORE_EXPRESSION_H_
