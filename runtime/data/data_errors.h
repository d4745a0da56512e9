// Codes raised by the table, memo and index layer, under the names this
// layer uses. They are numbers of the one shared numbering; those not yet
// in format::ErrorCode are made here from their numbers so that the whole
// numbering stays in one place once they move there. Never renumber.
#ifndef RUNTIME_DATA_DATA_ERRORS_H_
#define RUNTIME_DATA_DATA_ERRORS_H_

#include <cstdint>

#include "format/error_codes.h"
#include "format/status.h"
#include "platform/dos/dos.h"

namespace runtime::data {

namespace code {
using format::ErrorCode;
inline constexpr ErrorCode kSkipAtEof = format::ErrorCodeFromNumber(4);      // SKIP forward at EOF
inline constexpr ErrorCode kGoOutOfRange = format::ErrorCodeFromNumber(5);   // GO out of range
inline constexpr ErrorCode kSeekWrongType = format::ErrorCodeFromNumber(9);  // search value type
inline constexpr ErrorCode kClauseSyntax = format::ErrorCodeFromNumber(10);  // clause syntax
inline constexpr ErrorCode kCharKeyTooLong = format::ErrorCodeFromNumber(23);  // key over 100
inline constexpr ErrorCode kNoIndex = format::ErrorCodeFromNumber(26);         // SEEK without index
inline constexpr ErrorCode kSkipAtBof = format::ErrorCodeFromNumber(38);       // SKIP back at BOF
inline constexpr ErrorCode kOrderOutOfRange = format::ErrorCodeFromNumber(106);
// File in use: exclusive conflict or a file lock held elsewhere. ON ERROR may take it.
inline constexpr ErrorCode kFileInUse = format::Trappable(format::ErrorCodeFromNumber(108));
// Record locked by another line. ON ERROR may take it.
inline constexpr ErrorCode kRecordLocked = format::Trappable(format::ErrorCodeFromNumber(109));
inline constexpr ErrorCode kKeyTextTooLong = format::ErrorCodeFromNumber(112);  // over 220
inline constexpr ErrorCode kRecordTooLong = format::ErrorCodeFromNumber(137);   // 4001 or more
inline constexpr ErrorCode kShortRead = format::ErrorCode::kEndOfFile;          // 1001
inline constexpr ErrorCode kInvalidElementType = format::ErrorCode::kInvalidElementType;  // 1062
inline constexpr ErrorCode kInvalidHeader = format::ErrorCodeFromNumber(1110);
inline constexpr ErrorCode kNoTable = format::ErrorCodeFromNumber(1111);
inline constexpr ErrorCode kNoMemoryForArea = format::ErrorCodeFromNumber(1112);
inline constexpr ErrorCode kNoRecordBuffer = format::ErrorCodeFromNumber(1113);
inline constexpr ErrorCode kWriteRefused = format::ErrorCodeFromNumber(1133);  // read-only etc.
inline constexpr ErrorCode kIndexDamaged =
    format::ErrorCodeFromNumber(1146);  // header not as expected
inline constexpr ErrorCode kKeyExpressionType = format::ErrorCodeFromNumber(1148);
inline constexpr ErrorCode kNoPageBuffer = format::ErrorCodeFromNumber(1149);
inline constexpr ErrorCode kIndexTooDeep = format::ErrorCodeFromNumber(1150);
inline constexpr ErrorCode kKeyValueType = format::ErrorCodeFromNumber(1157);
inline constexpr ErrorCode kKeyNotFound = format::ErrorCodeFromNumber(1159);
inline constexpr ErrorCode kPageDamaged =
    format::ErrorCodeFromNumber(1163);  // page not as expected
inline constexpr ErrorCode kEmptyCharKey = format::ErrorCodeFromNumber(1193);
inline constexpr ErrorCode kMemoPastEnd = format::ErrorCodeFromNumber(1207);
inline constexpr ErrorCode kNotExclusive = format::ErrorCodeFromNumber(1220);  // INDEX ON
inline constexpr ErrorCode kReadOnlyEntry = format::ErrorCodeFromNumber(1237);
inline constexpr ErrorCode kSeekElsewhere = format::ErrorCodeFromNumber(4026);
inline constexpr ErrorCode kShortWrite = format::ErrorCodeFromNumber(4030);
// Codes of the work areas and the shared-file layer.
inline constexpr ErrorCode kTooManyUseIndexes = format::ErrorCodeFromNumber(28);
inline constexpr ErrorCode kContinueWithoutLocate = format::ErrorCodeFromNumber(42);
inline constexpr ErrorCode kAreaNumber = format::ErrorCodeFromNumber(1085);
inline constexpr ErrorCode kNameTooLong = format::ErrorCodeFromNumber(1116);
inline constexpr ErrorCode kReplaceType = format::ErrorCodeFromNumber(1123);
inline constexpr ErrorCode kFileTableFull = format::Trappable(format::ErrorCodeFromNumber(1126));
inline constexpr ErrorCode kTooManyOpeners = format::ErrorCodeFromNumber(1128);
inline constexpr ErrorCode kMailboxCount = format::ErrorCodeFromNumber(1130);
inline constexpr ErrorCode kMailboxExpected = format::ErrorCodeFromNumber(1131);
inline constexpr ErrorCode kMailboxOpenElsewhere = format::ErrorCodeFromNumber(1132);
inline constexpr ErrorCode kProtectedName = format::ErrorCodeFromNumber(1235);
inline constexpr ErrorCode kOutsideHomepath = format::ErrorCodeFromNumber(1236);
inline constexpr ErrorCode kTooManySetIndexes = format::ErrorCodeFromNumber(1998);
}  // namespace code

// The runtime's DOS error map: a failing DOS call's error number to a code.
// Assumes the host offers the unlowered numbers (module header option bit 0).
format::ErrorCode MapDosError(platform::DosError error);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DATA_ERRORS_H_
