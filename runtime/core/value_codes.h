// Named run-time codes of the value, variable and function layers that the
// shared numbering writes only as numbers. Users see them through ERROR()
// and the message file, so they are never renumbered.
#ifndef RUNTIME_CORE_VALUE_CODES_H_
#define RUNTIME_CORE_VALUE_CODES_H_

#include "format/error_codes.h"

namespace runtime::codes {

using format::ErrorCode;

// The cast passes the number through unchecked, so a mistyped number still compiles. The tests
// compare the same plain numbers, such as 9, 77, 78 and 107.
constexpr ErrorCode Code(int n) { return static_cast<ErrorCode>(n); }

// Two operands of one type can also end here: value_test.cc expects 9 for date plus date and for
// logical plus logical, not only for a number compared with text.
inline constexpr ErrorCode kTypeMismatch = Code(9);        // operands of different types
inline constexpr ErrorCode kWrongOperands = Code(10);      // operand count or form
inline constexpr ErrorCode kUndefinedVariable = Code(12);  // reading or passing an undefined name
inline constexpr ErrorCode kUnknownFunction = Code(31);
// Keep the Trappable wrapper when editing: data_errors.h wraps the codes that ON ERROR may take in
// the same way.
inline constexpr ErrorCode kBadMemoryFile = format::Trappable(Code(55));
inline constexpr ErrorCode kChrRange = Code(57);
inline constexpr ErrorCode kLogDomain = Code(58);
inline constexpr ErrorCode kSpaceTooLong = Code(59);
inline constexpr ErrorCode kSpaceNegative = Code(60);
inline constexpr ErrorCode kSqrtNegative = Code(61);
inline constexpr ErrorCode kSubstrStart = Code(62);
inline constexpr ErrorCode kStrRange = Code(63);
// Comes together with a result: 200 and 100 characters give this code and the text cut to 254,
// while 200 and 54 just fit.
inline constexpr ErrorCode kConcatTooLong = Code(77);
// Meant for a negative base with a fractional exponent, as in -4 to the power 0.5. Whole exponents
// work: -3 squared is 9 and -3 cubed is -27.
inline constexpr ErrorCode kNegativePower = Code(78);
inline constexpr ErrorCode kReplicateTooLong = Code(88);
inline constexpr ErrorCode kParameterCount = Code(94);
inline constexpr ErrorCode kStuffTooLong = Code(102);
// Text times text gives 107, but text times a number gives 9.
inline constexpr ErrorCode kBadOperator = Code(107);  // an operator that does not take these types
inline constexpr ErrorCode kPrinterNumber = Code(123);
inline constexpr ErrorCode kNoMathUnit = Code(1180);
inline constexpr ErrorCode kMissingArgument = Code(1088);
inline constexpr ErrorCode kPrivateStackFull = Code(1093);
inline constexpr ErrorCode kMacroTooLong = Code(1095);
inline constexpr ErrorCode kNoParameters = Code(1098);
inline constexpr ErrorCode kNotAVariable = Code(1100);
inline constexpr ErrorCode kNoRoomForName = Code(1106);
inline constexpr ErrorCode kBadIndex = Code(1221);
inline constexpr ErrorCode kUndefinedElement = Code(1222);
inline constexpr ErrorCode kNotAnArray = Code(1223);
inline constexpr ErrorCode kArraySize = Code(1224);
inline constexpr ErrorCode kUndefinedArray = Code(1225);
inline constexpr ErrorCode kPublicHasPrivates = Code(1226);
inline constexpr ErrorCode kSearchState = Code(1238);

// The run-time expression compiler.
inline constexpr ErrorCode kRtMissingArgument = Code(1181);
inline constexpr ErrorCode kRtMissingOperator = Code(1182);
inline constexpr ErrorCode kRtMissingOperand = Code(1183);
inline constexpr ErrorCode kRtMissingOpen = Code(1184);
inline constexpr ErrorCode kRtMissingClose = Code(1185);
// The numbers are not consecutive: 1186 is not used here, so do not derive a code by counting
// lines.
inline constexpr ErrorCode kRtTooManyArguments = Code(1187);
inline constexpr ErrorCode kRtExtraArgument = Code(1188);
inline constexpr ErrorCode kRtNestTooDeep = Code(1189);
inline constexpr ErrorCode kRtEmptyArgument = Code(1190);
inline constexpr ErrorCode kRtBufferTooSmall = Code(1191);
inline constexpr ErrorCode kRtTextLeft = Code(1192);
// The data layer's kEmptyCharKey is 1193 too, so the number alone does not tell which layer raised
// it.
inline constexpr ErrorCode kRtEmptyText = Code(1193);
inline constexpr ErrorCode kRtTooManyElements = Code(1194);
inline constexpr ErrorCode kRtElementOverflow = Code(1195);
inline constexpr ErrorCode kRtElementUnderflow = Code(1196);
inline constexpr ErrorCode kRtOperatorOverflow = Code(1197);
inline constexpr ErrorCode kRtOperatorUnderflow = Code(1198);
inline constexpr ErrorCode kRtUnterminatedQuote = Code(1199);
inline constexpr ErrorCode kRtNoOperand = Code(1200);
inline constexpr ErrorCode kRtEmptyAlias = Code(1201);

}  // namespace runtime::codes

#endif  // RUNTIME_CORE_VALUE_CODES_H_
