// Error codes raised by the screen layer that the shared numbering does not
// name yet. They are the numbers users see (ERROR(), the message file); when
// format/error_codes.h gains a name for one, this alias goes.
#ifndef RUNTIME_SCREEN_SCREEN_CODES_H_
#define RUNTIME_SCREEN_SCREEN_CODES_H_

#include "format/error_codes.h"

namespace runtime::screen {

// PICTURE or FUNCTION clause of the wrong type.
inline constexpr format::ErrorCode kBadClauseType = format::ErrorCodeFromNumber(9);
// Invalid colour text, or a wrong operand count.
inline constexpr format::ErrorCode kBadOperand = format::ErrorCodeFromNumber(10);
// A number that cannot be placed in its template.
inline constexpr format::ErrorCode kNumberDoesNotFit = format::ErrorCodeFromNumber(39);
// STR(): a length or decimal count out of range.
inline constexpr format::ErrorCode kBadStrArgument = format::ErrorCodeFromNumber(63);
// SET PRINTER TO, GETLPT(): a port word or number other than 1 to 4.
inline constexpr format::ErrorCode kBadPrinterPort = format::ErrorCodeFromNumber(123);
// The port does not exist or another line owns it (ON ERROR may take it).
inline constexpr format::ErrorCode kPrinterNotAvailable =
    format::Trappable(format::ErrorCodeFromNumber(124));
// The printer did not become ready (ON ERROR may take both).
inline constexpr format::ErrorCode kPrinterNotReady =
    format::Trappable(format::ErrorCodeFromNumber(125));
inline constexpr format::ErrorCode kPrinterOutOfPaper =
    format::Trappable(format::ErrorCodeFromNumber(126));
// @ ... GET: the GET pool (the program header's GETPOOL bytes) is full.
inline constexpr format::ErrorCode kGetPoolFull = format::ErrorCodeFromNumber(105);
// The date error mark: a conversion met an impossible date.
inline constexpr format::ErrorCode kImpossibleDate = format::ErrorCodeFromNumber(1094);

// Named in the shared numbering already; repeated here so screen code reads
// in one vocabulary.
inline constexpr format::ErrorCode kInvalidType = format::ErrorCode::kInvalidElementType;  // 1062
inline constexpr format::ErrorCode kNotADate = format::ErrorCode::kWrongElementType;       // 1063
inline constexpr format::ErrorCode kNotCharacter = format::ErrorCode::kWrongInputType;     // 1074
inline constexpr format::ErrorCode kNoAnsi = format::ErrorCode::kNoAnsi;                   // 1087
inline constexpr format::ErrorCode kOutOfRange = format::ErrorCode::kInputOutOfRange;      // 1085
inline constexpr format::ErrorCode kModeNotAvailable =
    format::ErrorCode::kNotYetImplemented;  // 1998

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_SCREEN_CODES_H_
