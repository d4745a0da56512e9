// The value layer's part of a run: the memory variable pool, the private
// stack, the per-record temporary pool, the argument stack count, the
// function calls of the current record and the evaluator's settings. All
// fixed-size; nothing grows while an instruction runs.
//
// Definitions are named by a 16-bit word: a name entry by its global
// glossary reference (0x8100 and above), a private-stack record by its byte
// offset + 1 (1 .. 5000). A link or hides word of 0 names nothing.
//
// Invariants:
//  1. The pool holds values back to back from 0 to pool_used; every value
//     pointer (name entries, private records, hidden variables, array
//     element lists) points at the type byte of a live value.
//  2. Private-stack records are pushed in depth order: those of the current
//     depth are on top.
//  3. A name's definitions form one chain from its name entry through the
//     links; the chain's end is the visible definition.
//  4. No live item (value stack, computed operands, arguments of calls in
//     progress) points into the pool across a compaction: the compaction
//     first copies their texts into the temporaries.
#ifndef RUNTIME_CORE_MEMORY_H_
#define RUNTIME_CORE_MEMORY_H_

#include <array>
#include <cstdint>

#include "runtime/core/operand_cache.h"
#include "runtime/core/value.h"

namespace runtime {

struct Run;

// Memory variables.
inline constexpr int kMemoryPoolSize = 6000;    // 1071 when an allocation would reach it
inline constexpr int kPrivateStackSize = 5000;  // 1093 beyond
inline constexpr int kRecordSize = 10;
inline constexpr int kMaxArrayElements = 4096;  // 1224 beyond
// Evaluation.
inline constexpr int kTempPoolSize = 1000;       // 1067 when full
inline constexpr int kArgumentStackWords = 500;  // 1000 bytes; 1054 beyond
inline constexpr int kMaxRecordFunctions = 100;
inline constexpr int kMaxElements = 100;
inline constexpr int kEvalStackItems =
    500;  // value stack items of nested evaluations (1054 beyond)

// Temporaries are named by references above every glossary reference.
inline constexpr std::uint16_t kTempRefBase = 0xD000;
inline constexpr bool IsTempRef(std::uint16_t ref) {
  return ref >= kTempRefBase && ref < kTempRefBase + kTempPoolSize;
}

// Computed operands of the records being evaluated are kept as items and
// named by references above the temporaries.
inline constexpr int kOperandItems = 200;
inline constexpr std::uint16_t kOperandRefBase = 0xE000;
inline constexpr bool IsOperandRef(std::uint16_t ref) {
  return ref >= kOperandRefBase && ref < kOperandRefBase + kOperandItems;
}

inline constexpr std::uint16_t kNoValue = 0xFFFF;

// Record fields.
inline constexpr int kDefValueAt = 2;
inline constexpr int kDefLinkAt = 4;
inline constexpr int kRecordKindAt = 6;
inline constexpr int kRecordDepthAt = 7;
inline constexpr int kRecordHidesAt = 8;
inline constexpr std::uint8_t kKindPrivate = 0;
inline constexpr std::uint8_t kKindReference = 0x80;

// The sections of the record being evaluated: the loop's current record, or
// a record compiled at run time from a text.
struct RecordView {
  std::uint8_t* glossary = nullptr;  // local glossary entries
  std::uint32_t glossary_size = 0;
  const std::uint8_t* functions = nullptr;  // from the entry count byte on
  std::uint32_t functions_size = 0;
  const std::uint8_t* operands = nullptr;  // from the operand count byte on
  std::uint32_t operands_size = 0;
};

// The evaluated arguments of one built-in call: `count` of them; the
// items past it stay empty.
inline constexpr int kMaxArguments = 5;
struct FunctionArgs {
  int count = 0;
  std::array<Item, kMaxArguments> items{};
  std::array<std::uint16_t, kMaxArguments> refs{};  // the argument's single element, or 0
};

// Argument items of the function calls in progress (innermost last); the
// pool's compaction keeps them valid (invariant 4).
inline constexpr int kMaxLiveCalls = 32;
struct LiveArgs {
  Item* items = nullptr;
  int count = 0;
};

// One call of the current record's function list.
struct FunctionCall {
  std::uint16_t slot = 0;    // the local reference of its result slot
  std::uint32_t at = 0;      // offset of the entry in the record bytes
  std::uint16_t result = 0;  // temporary holding the result, 0 = not computed
  bool running = false;
  // A number, date or logical result is kept here instead (no bytes of its
  // own to keep in place); `kept` tells it was computed.
  bool kept = false;
  Item value;
  // Its call in the current record's compact form when that call is run
  // from there (operand_cache.h), else -1.
  int fast = -1;
};

struct RunMemory {
  // Memory variables.
  std::array<std::uint8_t, kMemoryPoolSize> pool{};
  int pool_used = 0;
  std::array<std::uint8_t, kPrivateStackSize> stack{};
  int stack_used = 0;
  // The record being evaluated.
  std::array<std::uint8_t, kTempPoolSize> temp{};
  int temp_used = 0;
  int argument_words = 0;
  int call_count = 0;
  std::array<FunctionCall, kMaxRecordFunctions> calls{};
  RecordView view;
  TextScratch scratch{};
  // The value stack of postfix evaluation, shared by nested evaluations
  // (function arguments) above `eval_top`. Not cleared between uses.
  std::array<Item, kEvalStackItems> eval_stack;
  int eval_top = 0;
  std::array<Item, kOperandItems> operand_items;
  int operand_used = 0;
  std::array<LiveArgs, kMaxLiveCalls> live_args{};
  int live_calls = 0;
  // The arguments of the compact form's calls in progress, by their depth
  // in `live_args`: kept from call to call, so that only the items a call
  // fills are written (and the ones an earlier call left are emptied).
  std::array<FunctionArgs, kMaxLiveCalls> call_args{};
  // The text results of the compact form's calls, by their call in the
  // record: kept here for the rest of the record instead of in a
  // temporary (whose room they still take, so the temporaries' limit is
  // met at the same call).
  std::array<TextScratch, kCompactCalls> call_texts;
  // Settings.
  ValueSettings settings;
  bool talk = true;
  bool century = false;
  int decimals = 2;
  bool fixed = false;
  bool started = false;       // the name entries were cleared for this run
  int macro_depth = 0;        // macros expanding inside macros
  bool macro_target = false;  // the macro being expanded is a target operand
  int resolve_depth = 0;      // reference chains being followed
  // Counts the moments after which a name may read another pool value
  // than before: every operation of the memory variables that can change a
  // definition or move the pool (an assignment other than the compact
  // store in place, a value freed or allocated, the pool compacting,
  // parameters passed and dropped, the release of a depth at RETURN, CLEAR
  // MEMORY, the start of a run), every record a verb handler runs (PRIVATE,
  // PUBLIC, RELEASE, RESTORE FROM, USE and SELECT moving field marks), every
  // call of the function forms that take a name, and every failing step.
  // The compact form keeps where a name's value lay while it is unchanged.
  std::uint64_t names_generation = 1;
};

// The value layer's state of `run`.
RunMemory& Memory(Run& run);

}  // namespace runtime

#endif  // RUNTIME_CORE_MEMORY_H_
