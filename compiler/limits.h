// Fixed limits of the compiler. Every table and pool has its size here and
// its own diagnostic when full; nothing grows while a statement compiles, so
// memory does not depend on the length of the program.
#ifndef COMPILER_LIMITS_H_
#define COMPILER_LIMITS_H_

#include <cstddef>

#include "format/nax_layout.h"

namespace compiler {

// Characters of one statement; a source text section stores them and a zero.
inline constexpr int kMaxStatement = 254;
// Characters of one physical line; longer lines continue as the next line.
inline constexpr int kMaxLine = 255;
// A TEXT line stops growing at this many statement characters.
inline constexpr int kMaxTextStatement = 251;
// Operand expressions of one statement ("Too many input expressions for command").
inline constexpr int kMaxOperands = format::kMaxOperands;
// Element words of one expression ("Too many elements in expr list").
inline constexpr int kMaxElements = format::kMaxElements;
// Operator stack entries, shared by every nesting level of a statement.
inline constexpr int kMaxOperatorStack = 254;
// Nested compile_expression calls ("Too many function nest levels").
inline constexpr int kMaxNesting = 21;
// Words of the expression pool; word 0 is unused, references are 1-based.
inline constexpr int kPoolWords = 500;
// Function records of one statement ("Too many functions").
inline constexpr int kMaxFunctions = format::kMaxFunctions;
// Arguments of one function call.
inline constexpr int kMaxArguments = 5;
// Bytes of a statement's local glossary and of the program's global glossary.
inline constexpr int kMaxLocalGlossary = static_cast<int>(format::kMaxLocalGlossary);
inline constexpr int kMaxGlobalGlossary = static_cast<int>(format::kMaxGlobalGlossary);
// A name entry is tested against the global limit with its largest size.
inline constexpr int kLargestNameEntry = 17;
// Bytes of one instruction record, length word included ("Instruction too big").
inline constexpr int kMaxRecord = static_cast<int>(format::kMaxRecordSize);
// Labels of one compile; a pass-1 label word keeps the count in 2 bytes.
inline constexpr int kMaxLabels = 3000;
static_assert(kMaxLabels <= 0xFFFF);
// Procedure names of one compile (the table buffer has room for one more).
inline constexpr int kMaxProcedures = format::kMaxProcedures;
inline constexpr int kProcTableSlots = 200;
// Names of SET PROCEDURE TO and SET FORMAT TO ("Too many SET PROCEDURE TO cmds").
inline constexpr int kMaxProcedureFiles = 100;
// Open IF, DO WHILE or DO CASE structures of one kind; a depth is one byte.
inline constexpr int kMaxDepth = 255;
// Paths shown and opened: longer ones are cut.
inline constexpr int kMaxPath = 80;
// Names: language names are significant to 10 characters, procedures to 8.
inline constexpr int kNameSignificant = 10;
inline constexpr int kProcNameSignificant = 8;

}  // namespace compiler

#endif  // COMPILER_LIMITS_H_
