// Verb codes: the 16-bit command code of every instruction record. Codes
// below 256 select the runtime's main verb table, 257 to 276 its second
// range. No other code is ever written. Operands of each verb are given by
// the command compiler; the runtime's handlers read them in source order.
#ifndef FORMAT_VERB_CODES_H_
#define FORMAT_VERB_CODES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace format {

enum class VerbCode : std::uint16_t {
  kErrorRecord = 0,  // error record
  kAccept = 1,  // ACCEPT
  kAppendBlank = 3,  // APPEND BLANK
  kAppendFrom = 4,  // APPEND FROM
  kAverage = 6,  // AVERAGE
  kQuit = 9,  // CANCEL, QUIT; (inserted) end of the main program
  kClear = 10,  // CLEAR
  kClearGets = 12,  // CLEAR GETS
  kClearMemory = 13,  // CLEAR MEMORY
  kClearTypeahead = 14,  // CLEAR TYPEAHEAD
  kClearAll = 15,  // CLEAR ALL
  kAtSayGet = 16,  // @ ... SAY/GET
  kCloseDatabases = 17,  // CLOSE DATABASES
  kCloseIndex = 18,  // CLOSE INDEX
  kCloseFormat = 19,  // CLOSE FORMAT
  kCloseProcedure = 20,  // CLOSE PROCEDURE
  kCloseAlternate = 21,  // CLOSE ALTERNATE
  kCloseAll = 22,  // CLOSE ALL
  kContinue = 23,  // CONTINUE
  kCopyFile = 24,  // COPY FILE
  kCopyStructure = 25,  // COPY STRUCTURE
  kCopyTo = 26,  // COPY TO
  kCount = 27,  // COUNT
  kCreate = 28,  // CREATE
  kDelete = 35,  // DELETE
  kDir = 36,  // DIR
  kDisplay = 37,  // DISPLAY
  kDo = 43,  // DO procedure
  kDoCase = 44,  // DO CASE
  kDoWhile = 45,  // DO WHILE
  kEject = 47,  // EJECT
  kErase = 48,  // ERASE, DELETE FILE
  kExit = 49,  // EXIT
  kFind = 51,  // FIND
  kGo = 53,  // GO, GOTO
  kIf = 55,  // IF
  kIndexOn = 57,  // INDEX ON
  kInput = 58,  // INPUT
  kJoinWith = 60,  // JOIN WITH
  kLabelForm = 61,  // LABEL FORM
  kList = 62,  // LIST
  kLocate = 68,  // LOCATE
  kLoop = 70,  // LOOP
  kOnKey = 78,  // ON KEY
  kOnEscape = 79,  // ON ESCAPE
  kOnError = 80,  // ON ERROR
  kParameters = 82,  // PARAMETERS
  kPrivate = 83,  // PRIVATE
  kProcedure = 84,  // PROCEDURE
  kPublic = 85,  // PUBLIC
  kRead = 86,  // READ
  kRecall = 87,  // RECALL
  kRelease = 89,  // RELEASE
  kRename = 90,  // RENAME
  kReplace = 91,  // REPLACE
  kReportForm = 92,  // REPORT FORM
  kRestoreFrom = 93,  // RESTORE FROM
  kRetry = 95,  // RETRY
  kReturn = 96,  // RETURN; (inserted) end of a procedure or of an ON command
  kReturnToMaster = 97,  // RETURN TO MASTER
  kRun = 98,  // RUN
  kSaveTo = 99,  // SAVE TO
  kSeek = 101,  // SEEK
  kSelect = 102,  // SELECT
  kSetAlternateOnOff = 129,  // SET ALTERNATE ON/OFF
  kSetAlternateTo = 130,  // SET ALTERNATE TO
  kSetBell = 131,  // SET BELL
  kSetCentury = 135,  // SET CENTURY
  kSetColorOnOff = 136,  // SET COLOR ON/OFF
  kSetColorTo = 137,  // SET COLOR TO
  kSetConfirm = 138,  // SET CONFIRM
  kSetConsole = 139,  // SET CONSOLE
  kSetDate = 140,  // SET DATE
  kSetDecimalsTo = 142,  // SET DECIMALS TO
  kSetDefaultTo = 143,  // SET DEFAULT TO
  kSetDeleted = 144,  // SET DELETED
  kSetDelimitersOnOff = 145,  // SET DELIMITERS ON/OFF
  kSetDelimitersTo = 146,  // SET DELIMITERS TO
  kSetDeviceTo = 147,  // SET DEVICE TO
  kSetEncryption = 150,  // SET ENCRYPTION
  kSetEscape = 151,  // SET ESCAPE
  kSetExact = 152,  // SET EXACT
  kSetExclusive = 153,  // SET EXCLUSIVE
  kSetFieldsOnOff = 154,  // SET FIELDS ON/OFF
  kSetFieldsTo = 155,  // SET FIELDS TO
  kSetFilterTo = 156,  // SET FILTER TO
  kSetFixed = 157,  // SET FIXED
  kSetFormatTo = 158,  // SET FORMAT TO
  kSetFunction = 159,  // SET FUNCTION
  kSetIndexTo = 164,  // SET INDEX TO
  kSetIntensity = 165,  // SET INTENSITY
  kSetMarginTo = 166,  // SET MARGIN TO
  kSetMemowidthTo = 167,  // SET MEMOWIDTH TO
  kSetMessageTo = 169,  // SET MESSAGE TO
  kSetOrderTo = 171,  // SET ORDER TO
  kSetPathTo = 172,  // SET PATH TO
  kSetPrinterOnOff = 173,  // SET PRINTER ON/OFF
  kSetPrinterTo = 174,  // SET PRINTER TO
  kSetProcedureTo = 175,  // SET PROCEDURE TO
  kSetSafety = 177,  // SET SAFETY
  kSetScoreboard = 178,  // SET SCOREBOARD
  kSetStatus = 179,  // SET STATUS
  kSetTalk = 181,  // SET TALK
  kSetTypeaheadTo = 183,  // SET TYPEAHEAD TO
  kSetUnique = 184,  // SET UNIQUE
  kSetFilterToFile = 186,  // SET FILTER TO FILE
  kSetRelationTo = 187,  // SET RELATION TO
  kSkip = 208,  // SKIP
  kStore = 210,  // STORE
  kSum = 211,  // SUM
  kText = 213,  // TEXT
  kTotal = 214,  // TOTAL
  kType = 215,  // TYPE
  kUnlock = 216,  // UNLOCK
  kUpdateOn = 217,  // UPDATE ON
  kUse = 218,  // USE
  kWait = 219,  // WAIT
  kZap = 220,  // ZAP
  kPrint = 221,  // ?
  kPrintSameLine = 222,  // ??
  kAssign = 223,  // assignment (name = value)
  kReleaseAll = 224,  // RELEASE ALL
  kReleaseAllLike = 225,  // RELEASE ALL LIKE
  kReleaseAllExcept = 226,  // RELEASE ALL EXCEPT
  kPrivateAll = 227,  // PRIVATE ALL
  kPrivateAllLike = 228,  // PRIVATE ALL LIKE
  kPrivateAllExcept = 229,  // PRIVATE ALL EXCEPT
  kCase = 240,  // CASE
  kOtherwise = 241,  // OTHERWISE
  kEndCase = 242,  // ENDCASE (also inserted)
  kEndDo = 243,  // ENDDO (also inserted)
  kLoopExit = 244,  // (inserted) loop exit record
  kElse = 245,  // ELSE
  kEndIf = 246,  // ENDIF (also inserted)
  kHandlerEnd = 247,  // (inserted) handler end record
  kJump = 255,  // (inserted) jump record
  kHalt = 257,  // HALT
  kSetDisplayRulesTo = 258,  // SET DISPLAY RULES TO
  kSetDivideByZeroTo = 259,  // SET DIVIDE BY ZERO TO
  kSetUpdateBell = 260,  // SET UPDATE BELL
  kSetSoftseek = 261,  // SET SOFTSEEK
  kSetEditor = 262,  // SET EDITOR
  kOnDisconnect = 263,  // ON DISCONNECT
  kSetDisconnect = 264,  // SET DISCONNECT
  kOnNewmail = 265,  // ON NEWMAIL
  kDeclare = 266,  // DECLARE
  kDoskavType = 267,  // DOSKAV TYPE
  kFopen = 268,  // FOPEN
  kFcreate = 269,  // FCREATE
  kFclose = 270,  // FCLOSE
  kFseek = 271,  // FSEEK
  kFbread = 272,  // FBREAD
  kFbwrite = 273,  // FBWRITE
  kFlread = 274,  // FLREAD
  kFlwrite = 275,  // FLWRITE
  kFlfind = 276,  // FLFIND
};

struct VerbRow {
  VerbCode code;
  std::string_view name;  // the statement as users know it
};

// Every verb code, ascending.
std::span<const VerbRow> VerbTable();

// The statement name of a code; nullopt for a code that is never written.
std::optional<std::string_view> VerbName(std::uint16_t code);

}  // namespace format

#endif  // FORMAT_VERB_CODES_H_
