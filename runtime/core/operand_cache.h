// The compact form of a record's operand list and function list: decoded
// once, the first time the loop evaluates the record, and kept beside its
// decoded head (run.h), so it lives exactly as long as those bytes of the
// instruction windows do. The evaluator (expression.cc) runs it directly
// instead of walking the record's bytes again every time.
//
// Only what the bytes themselves fix is decoded: operator codes, number
// constants of the local glossary, which call of the function list fills a
// result slot, where each expression's elements lie. Everything that can
// change while the program runs (a variable's value, a field mark, a
// glossary entry added later, a function handler) is still looked up when
// the element is evaluated, by the same routines the general path uses. A
// record whose lists do not fit the compact form, or hold anything the
// general path answers with a code, is marked to go the general way, so
// every code comes from one place.
#ifndef RUNTIME_CORE_OPERAND_CACHE_H_
#define RUNTIME_CORE_OPERAND_CACHE_H_

#include <array>
#include <cstdint>

namespace format {
class Status;
}

namespace runtime {

struct Run;
struct FunctionArgs;
struct FunctionOut;
using FunctionHandler = format::Status (*)(Run& run, const FunctionArgs& args, FunctionOut& out);

// Room of one compact record; a record that needs more is evaluated the
// general way. Loop bodies are short statements: twelve operands (a
// REPLACE of four fields), six calls (a key built from a few string
// functions) and 24 elements cover nearly all of them.
inline constexpr int kCompactOperands = 12;
inline constexpr int kCompactCalls = 6;
inline constexpr int kCompactElements = 24;
inline constexpr int kCompactArguments = 5;  // the most a built-in takes
inline constexpr std::uint8_t kNoCompactCall = 0xFF;

enum class CompactKind : std::uint8_t {
  kNumber,    // a number constant of the local glossary, in `num`
  kText,      // a "B" constant of the local glossary at offset `text_at`
  kResult,    // a result slot: `index` is its call in the function list
  kRef,       // any other reference, resolved when met
  kOperator,  // operator `index` (its code)
};

struct CompactElement {
  CompactKind kind = CompactKind::kRef;
  std::uint8_t index = 0;
  std::uint16_t ref = 0;  // the element word
  // kRef of a name holding a number, a date or a text: the pool offset of
  // its value as last found, good while the memory's names_generation is
  // `names_generation` (0: not found yet).
  mutable std::uint16_t value_at = 0;
  std::uint16_t text_at = 0;  // kText
  mutable std::uint64_t names_generation = 0;
  double num = 0;
};

// Elements [first, first + count) of the record's element store.
struct CompactExpr {
  std::uint8_t first = 0;
  std::uint8_t count = 0;
  std::uint8_t type = 0;  // arguments: the expected type byte
  // Its elements are number constants, names and result slots under +, -
  // and * (a comparison only as the last element): while every name reads
  // a number from where it was last found and every call gives a number,
  // it is worked out on plain numbers; anything else goes the element way
  // from the start (what ran before is a constant, a name read or a call,
  // whose result the record keeps).
  bool numeric = false;
};

enum class OperandKind : std::uint8_t {
  kPass,        // one element whose entry is a plain value or name: its ref
  kExpression,  // operators and elements: evaluated from `expr`
  kGeneral,     // anything else (macros, texts, empty operands): the
                // general operand code, from `at` in the operand section
};

struct CompactOperand {
  // (Fields ordered to pack: one of these per operand of every decoded
  // record.)
  OperandKind kind = OperandKind::kGeneral;
  bool result = false;                 // kPass: a result slot of the local glossary
  std::uint8_t call = kNoCompactCall;  // kPass result: the call that fills it
  std::uint8_t elements = 0;
  std::uint16_t ref = 0;      // kPass
  bool numeric_call = false;  // kPass result of a numeric built-in (CompactCall::numeric)
  // An assignment's target: the pool offset of the value it was last
  // stored into in place, good while the memory's names_generation is
  // `store_generation` (0: not stored so yet), as for a name's number.
  mutable std::uint16_t store_at = 0;
  CompactExpr expr;      // kExpression (and expr.numeric for a numeric_call)
  std::uint32_t at = 0;  // kGeneral: offset of the element words in the section
  mutable std::uint64_t store_generation = 0;
};

// The built-ins whose value the numeric form works out itself when every
// argument is a plain number (number_functions.h).
enum class NumericBuiltin : std::uint8_t { kNone, kAbs, kInt, kMod };

struct CompactCall {
  // (Fields ordered to pack, as in CompactOperand.)
  // The built-in's handler, looked up once: the function table is filled
  // when the module starts and never changes while programs run. nullptr:
  // no such function (its code comes when the call runs).
  FunctionHandler handler = nullptr;
  std::uint32_t at = 0;    // offset of the entry in the function section
  std::uint16_t slot = 0;  // the local reference of its result slot
  std::uint16_t code = 0;
  std::array<CompactExpr, kCompactArguments> args{};
  std::uint8_t result_type = 0;
  std::uint8_t argc = 0;
  // A plain call of a built-in with its arguments decoded; IIF, the array
  // forms and the functions that take a variable's name run the general
  // way (RunCall), from the record's bytes.
  bool simple = false;
  // A numeric built-in of the core whose arguments are each numbers,
  // names and +, -, * and / only (no call, no comparison), with a result
  // type that takes a number: run on plain numbers while they read so.
  NumericBuiltin numeric = NumericBuiltin::kNone;
};

enum class CompactState : std::uint8_t { kUnknown, kFast, kGeneral };

// The verbs whose work the evaluator does itself for a compact record,
// while the dispatch table holds the core's own handler for them:
// assignment of operand 1 to the name of operand 0; IF / DO WHILE / CASE
// on operand 0; the jump verbs without operands. kNone: the record's
// values go to its handler.
enum class CompactVerb : std::uint8_t { kNone, kAssign, kConditional, kJump };

struct CompactRecord {
  CompactState state = CompactState::kUnknown;
  CompactVerb verb = CompactVerb::kNone;
  std::uint8_t operand_count = 0;
  std::uint8_t call_count = 0;
  std::uint8_t element_count = 0;
  bool numeric_calls = false;  // every call is a numeric built-in of plain numbers
  std::array<CompactOperand, kCompactOperands> operands{};
  std::array<CompactCall, kCompactCalls> calls{};
  std::array<CompactElement, kCompactElements> elements{};
};

}  // namespace runtime

#endif  // RUNTIME_CORE_OPERAND_CACHE_H_
