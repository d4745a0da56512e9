// The one numbering of compile and run-time errors. Users see these
// numbers (listing, ERROR(), the message file), so never renumber.
//
// A code is 16 bits: bits 0-11 are the number shown to the user; bit 15
// marks a code that an ON ERROR routine may take. Codes of the compiler's
// built-in message table are named here; run-time codes are added below
// them as the runtime raises them, in numeric order.
#ifndef FORMAT_ERROR_CODES_H_
#define FORMAT_ERROR_CODES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace format {

enum class ErrorCode : std::uint16_t {
  kOk = 0,
  kEndOfFile = 1001,  // "End-of-file hit"
  kEndOfLine = 1002,  // "End-of-line hit"
  kNormalEnd = 1003,  // "(Normal prog end)"
  kMiscIo = 1007,  // "Misc I/O error"
  kBinaryOpen = 1008,  // "Binary open error"
  kBinaryClose = 1009,  // "Binary close error"
  kFileDelete = 1010,  // "File delete error"
  kBinaryWrite = 1011,  // "Binary write error"
  kBinaryWrite2 = 1012,  // "Binary write error"
  kUnknownVerb = 1013,  // "Unknown verb"
  kInvalidVerbSyntax = 1014,  // "Invalid verb syntax"
  kUnimplementedVerbCompile = 1015,  // "Unimplemented verb"
  kUnknownFunction = 1016,  // "Unknown function"
  kNullFunctionExpression = 1017,  // "NULL function expression"
  kUnexpectedFunctionExpression = 1018,  // "Unexpected function expression"
  kMissingFunctionExpression = 1019,  // "Missing function expression"
  kTooManyFunctions = 1020,  // "Too many functions"
  kTooManyFunctionInputs = 1021,  // "Too many input expressions for function"
  kMissingOperator = 1022,  // "Missing operator (between expr elements)"
  kMissingExprElements = 1023,  // "Missing expr elements (between oprs)"
  kMissingOpenParen = 1024,  // "Missing '(' "
  kMissingCloseParen = 1025,  // "Missing ')' "
  kMissingQuote = 1026,  // "Missing quote"
  kTooManyElements = 1027,  // "Too many elements in expr list"
  kOperatorStackOverflow = 1028,  // "Operator stack overflow"
  kOperatorStackUnderflow = 1029,  // "Operator stack underflow"
  kInvalidOperator = 1030,  // "Invalid operator"
  kLocalGlossaryTooLarge = 1031,  // "Local glossary too large"
  kGlobalGlossaryTooLarge = 1032,  // "Global glossary too large"
  kExpressionPoolOverflow = 1033,  // "Expression pool overflowed"
  kTooManyFunctionNestLevels = 1034,  // "Too many function nest levels"
  kNullCommandExpression = 1035,  // "NULL command expression"
  kTooManyCommandInputs = 1036,  // "Too many input expressions for command"
  kInstructionTooBig = 1037,  // "Instruction too big"
  kTooManyNestedIfs = 1038,  // "Too many nested IFs"
  kTooManyNestedDoWhiles = 1039,  // "Too many nested DO WHILEs"
  kTooManyNestedDoCases = 1040,  // "Too many nested DO CASEs"
  kTooManyLabels = 1041,  // "Too many labels (ELSE, ENDDO, etc)"
  kUnexpectedEndifs = 1042,  // "Unexpected ENDIFs"
  kUnexpectedEnddos = 1043,  // "Unexpected ENDDOs"
  kUnexpectedEndcases = 1044,  // "Unexpected ENDCASEs"
  kMissingEndifs = 1045,  // "Missing ENDIFs"
  kMissingEnddos = 1046,  // "Missing ENDDOs"
  kMissingEndcases = 1047,  // "Missing ENDCASEs"
  kMissingDoWhile = 1048,  // "Missing DO WHILE"
  kNestedOnIllegal = 1049,  // "Nested 'ON' commands illegal"
  kNotAllowedInsideOn = 1050,  // "Not allowed inside 'ON' command"
  kInvalidNaxHeader = 1051,  // "Invalid NAX header"
  kInvalidNaxVersion = 1052,  // "Invalid NAX file version"
  kInvalidInstructionFormat = 1053,  // "Invalid instruction format"
  kPstackOverflow = 1054,  // "PSTACK overflow"
  kPstackUnderflow = 1055,  // "PSTACK underflow"
  kBadArglistAddress = 1056,  // "Bad arglist adr"
  kInvalidArgp = 1057,  // "Invalid argp"
  kEndOfGlossary = 1058,  // "End of glossary"
  kInvalidGlossary = 1059,  // "Invalid glossary"
  kNotAnIr = 1060,  // "Not an IR"
  kIrCurrentlyDefined = 1061,  // "IR currently defined"
  kInvalidElementType = 1062,  // "Invalid element type"
  kWrongElementType = 1063,  // "Wrong element type"
  kIrUnallocated = 1064,  // "IR unallocated"
  kIrUndefined = 1065,  // "IR undefined"
  kGlobalGlossaryReadError = 1066,  // "I/O error, reading Global glossary"
  kIrPoolOverflow = 1067,  // "IRPOOL overflow"
  kVnamMemvarDefined = 1068,  // "VNAM MEMVAR entry currently defined"
  kVnamMemvarUnallocated = 1069,  // "VNAM MEMVAR entry unallocated"
  kVariableNotDefined = 1070,  // "Variable not yet defined"
  kMemvarOverflow = 1071,  // "MEMVAR overflow"
  kUnbalancedExpressionStack = 1072,  // "Unbalanced expression stack"
  kFunctionNotFound = 1073,  // "Function not found"
  kWrongInputType = 1074,  // "Wrong input type for this expression"
  kWrongTypeForFunction = 1075,  // "Wrong type for by function"
  kUnimplementedFunction = 1076,  // "Unimplemented function"
  kUnimplementedVerb = 1077,  // "Unimplemented verb"
  kDataMismatch = 1078,  // "Undefined variable / Data mismatch error"
  kUnimplementedOperator = 1079,  // "Unimplemented operator"
  kFloatUnderflow = 1080,  // "Floating point underflow"
  kFloatOverflow = 1081,  // "Floating point overflow"
  kDivideByZero = 1082,  // "Divide by zero error"
  kUnknownKeyword = 1083,  // "Unknown keyword"
  kKeywordExpected = 1084,  // "Keyword expected"
  kInputOutOfRange = 1085,  // "Input out of range"
  kInvalidNumericInput = 1086,  // "Invalid numeric input"
  kInvalidFileName = 1116,  // "Invalid file name specification"
  kUndefinedProcedureNames = 1136,  // "Undefined procedure name(s)"
  kTooManySetProcedure = 1137,  // "Too many SET PROCEDURE TO cmds"
  kDoublyDefinedProcedure = 1138,  // "Doubly defined procedure"
  kTooManyProcedures = 1139,  // "Too many procedures"
  kUndefinedProcedure = 1140,  // "Undefined procedure"
  kInvalidProcedureName = 1141,  // "Invalid procedure name"
  kInvalidVariableName = 1142,  // "Invalid variable name syntax"
  kMissingIf = 1143,  // "Missing IF"
  kMissingDoCase = 1144,  // "Missing DO CASE"
  kNotAllowedRel11 = 1145,  // "Feature not allowed with /REL11"
  kNotYetImplemented = 1998,  // "(Not yet implemented)"
  kSystemProblem = 1999,  // "(System problem)"
  kFileNotFound = 4002,  // "* File Not Found *"
  kAccessDenied = 4005,  // "* Access Denied *"
  kWriteErrorDiskFull = 4019,  // "* Write Error - Disk Full? *"
  // Run-time codes (raised only by the runtime; texts in its message file).
  kFileDoesNotExist = 1,  // trappable when raised for a missing file
  kWrongOperands = 10,  // wrong operand count or form for the verb
  kNoSuchVerb = 16,  // a verb code that no verb uses (also the failed-statement record)
  kNoLocate = 42,  // CONTINUE without an earlier LOCATE
  kParametersPending = 93,  // only PROCEDURE or PARAMETERS may run after DO ... WITH
  kHalt = 1006,           // HALT: ends the run without a report
  kNoAnsi = 1087,         // cursor placement without ANSI
  kTooDeep = 1091,  // procedure depth 100 already reached
  kTooManyParameters = 1097,  // more than 100 arguments
  kProcedureNotFound = 1102,  // a procedure name not in the procedure name table
  kProcedureTableTooLarge = 1103,  // procedure name table over 2,400 bytes
  kProcedureTableReadError = 1104,  // reading the procedure name table failed
  kTooManyUsers = 1124,  // the run-slot count reached the user limit
  kBadSwitch = 1125,  // an unknown run switch, or a bad number after one
  kFileTableFull = 1126,  // shared open-file table full (trappable)
  kLineSwitchFailed = 1127,  // the host's line-switch service failed
  kTooManyOpeners = 1128,  // 255 lines already share the file
  kAborted = 1134,  // the caller answered Y to the abort prompt
  kRetryOutsideOnError = 1135,  // RETRY outside a running ON ERROR routine
  kDisconnected = 1210,  // the caller dropped: completes the pending service call
  kMaxInstUsed = 1211,  // the ON DISCONNECT routine used up MAXINST
  kMaxRepsUsed = 1212,  // the ON DISCONNECT routine used up MAXREPS
  kNotResumable = 1213,  // a service call could not be made resumable
  kCallerGone = 1215,  // keyboard or host command after the caller dropped
  kNoSnapshot = 1216,  // resume entered without a resumable call pending
  kHostCommandRefused = 1228,  // the host command service failed with value 1
  kHostCommandFailed = 1229,  // the host command service failed otherwise
};

inline constexpr std::uint16_t kTrappableBit = 0x8000;  // ON ERROR may take it
inline constexpr std::uint16_t kErrorNumberMask = 0x0FFF;

constexpr int ErrorNumber(ErrorCode c) { return static_cast<std::uint16_t>(c) & kErrorNumberMask; }
constexpr bool IsTrappable(ErrorCode c) { return (static_cast<std::uint16_t>(c) & kTrappableBit) != 0; }
constexpr ErrorCode Trappable(ErrorCode c) {
  return static_cast<ErrorCode>(static_cast<std::uint16_t>(c) | kTrappableBit);
}
constexpr ErrorCode WithoutTrapBit(ErrorCode c) {
  return static_cast<ErrorCode>(static_cast<std::uint16_t>(c) & ~kTrappableBit & 0xFFFF);
}
constexpr ErrorCode ErrorCodeFromNumber(int n) { return static_cast<ErrorCode>(n & 0xFFFF); }

// One row of the compiler's built-in message table.
struct MessageRow {
  ErrorCode code;
  std::string_view text;
  bool raised_by_compiler;
};

// The compiler's table: 99 rows in their listed order (the order matters for
// lookup: the first row whose low 12 bits match wins).
std::span<const MessageRow> CompilerMessageTable();

// Looks a code up by its low 12 bits; nullopt for a code not in the table.
std::optional<std::string_view> CompilerMessage(ErrorCode code);

}  // namespace format

#endif  // FORMAT_ERROR_CODES_H_
