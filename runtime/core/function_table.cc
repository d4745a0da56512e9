// The runtime's own function table: every function name with its code and
// its signature (result type, then up to five argument types: N C L D a
// required argument of that type, ? any type or omitted, - none), in seven
// lists searched in order, each with its own minimum abbreviation. The
// run-time expression compiler looks names up here.
#include "runtime/core/function_table.h"

namespace runtime {
namespace {

using format::FunctionCode;
// The table stores plain 16-bit codes, so this shortens the cast that every row needs.
constexpr std::uint16_t C(FunctionCode c) { return static_cast<std::uint16_t>(c); }

constexpr FunctionTableEntry kTable[] = {
    // List 1 (minimum 4).
    {"ABS", C(FunctionCode::kAbs), "NN-", 1, 4},
    {"ACCESS", C(FunctionCode::kAccess), "N--", 1, 4},
    {"ASC", C(FunctionCode::kAsc), "NC-", 1, 4},
    {"AT", C(FunctionCode::kAt), "NCC", 1, 4},
    {"BOF", C(FunctionCode::kBof), "L--", 1, 4},
    {"CDOW", C(FunctionCode::kCdow), "CD-", 1, 4},
    {"CHR", C(FunctionCode::kChr), "CN-", 1, 4},
    {"CMONTH", C(FunctionCode::kCmonth), "CD-", 1, 4},
    {"COL", C(FunctionCode::kCol), "N--", 1, 4},
    {"CTOD", C(FunctionCode::kCtod), "DC-", 1, 4},
    {"DATE", C(FunctionCode::kDate), "D--", 1, 4},
    {"DAY", C(FunctionCode::kDay), "ND-", 1, 4},
    {"DBF", C(FunctionCode::kDbf), "C--", 1, 4},
    {"DELETED", C(FunctionCode::kDeleted), "L--", 1, 4},
    {"DISKSPACE", C(FunctionCode::kDiskspace), "N?-", 1, 4},
    {"DOW", C(FunctionCode::kDow), "ND-", 1, 4},
    {"DTOC", C(FunctionCode::kDtoc), "CD-", 1, 4},
    {"EOF", C(FunctionCode::kEof), "L--", 1, 4},
    {"ERROR", C(FunctionCode::kError), "N--", 1, 4},
    {"EXP", C(FunctionCode::kExp), "NN-", 1, 4},
    {"FIELD", C(FunctionCode::kField), "CN-", 1, 4},
    {"FILE", C(FunctionCode::kFile), "LC-", 1, 4},
    {"FKLABEL", C(FunctionCode::kFklabel), "CN-", 1, 4},
    {"FKMAX", C(FunctionCode::kFkmax), "N--", 1, 4},
    {"FLOCK", C(FunctionCode::kFlock), "L--", 1, 4},
    {"FOUND", C(FunctionCode::kFound), "L--", 1, 4},
    {"GETENV", C(FunctionCode::kGetenv), "CC-", 1, 4},
    {"INKEY", C(FunctionCode::kInkey), "N?-", 1, 4},
    {"INT", C(FunctionCode::kInt), "NN-", 1, 4},
    {"ISALPHA", C(FunctionCode::kIsalpha), "LC-", 1, 4},
    {"ISCOLOR", C(FunctionCode::kIscolor), "L--", 1, 4},
    {"ISLOWER", C(FunctionCode::kIslower), "LC-", 1, 4},
    {"ISUPPER", C(FunctionCode::kIsupper), "LC-", 1, 4},
    {"LEFT", C(FunctionCode::kLeft), "CCN", 1, 4},
    {"LEN", C(FunctionCode::kLen), "N?-", 1, 4},
    {"LOCK", C(FunctionCode::kLock), "L--", 1, 4},
    {"LOG", C(FunctionCode::kLog), "NN-", 1, 4},
    {"LOWER", C(FunctionCode::kLower), "CC-", 1, 4},
    {"LTRIM", C(FunctionCode::kLtrim), "CC-", 1, 4},
    {"LUPDATE", C(FunctionCode::kLupdate), "D--", 1, 4},
    {"MAX", C(FunctionCode::kMax), "NNN", 1, 4},
    {"MESSAGE", C(FunctionCode::kMessage), "C?-", 1, 4},
    {"MIN", C(FunctionCode::kMin), "NNN", 1, 4},
    {"MOD", C(FunctionCode::kMod), "NNN", 1, 4},
    {"MONTH", C(FunctionCode::kMonth), "ND-", 1, 4},
    {"NDX", C(FunctionCode::kNdx), "CN-", 1, 4},
    {"OS", C(FunctionCode::kOs), "C--", 1, 4},
    {"PCOL", C(FunctionCode::kPcol), "N--", 1, 4},
    {"PROW", C(FunctionCode::kProw), "N--", 1, 4},
    {"READKEY", C(FunctionCode::kReadkey), "N--", 1, 4},
    {"RECCOUNT", C(FunctionCode::kReccount), "N--", 1, 4},
    {"RECNO", C(FunctionCode::kRecno), "N--", 1, 4},
    {"RECSIZE", C(FunctionCode::kRecsize), "N--", 1, 4},
    {"REPLICATE", C(FunctionCode::kReplicate), "CCN", 1, 4},
    {"RIGHT", C(FunctionCode::kRight), "CCN", 1, 4},
    {"RLOCK", C(FunctionCode::kRlock), "L--", 1, 4},
    {"ROUND", C(FunctionCode::kRound), "NNN", 1, 4},
    {"ROW", C(FunctionCode::kRow), "N--", 1, 4},
    {"RTRIM", C(FunctionCode::kRtrim), "CC-", 1, 4},
    {"SPACE", C(FunctionCode::kSpace), "CN-", 1, 4},
    {"SQRT", C(FunctionCode::kSqrt), "NN-", 1, 4},
    {"TIME", C(FunctionCode::kTime), "C--", 1, 4},
    {"TRANSFORM", C(FunctionCode::kTransform), "C?C", 1, 4},
    {"TRIM", C(FunctionCode::kTrim), "CC-", 1, 4},
    {"TYPE", C(FunctionCode::kType), "CC-", 1, 4},
    {"UPPER", C(FunctionCode::kUpper), "CC-", 1, 4},
    {"VAL", C(FunctionCode::kVal), "NC-", 1, 4},
    {"VERSION", C(FunctionCode::kVersion), "C--", 1, 4},
    {"YEAR", C(FunctionCode::kYear), "ND-", 1, 4},
    {"LASTREC", C(FunctionCode::kLastrec), "N--", 1, 4},
    // List 2 (minimum 4).
    {"ALIAS", C(FunctionCode::kAlias), "C?-", 2, 4},
    {"CAPFIRST", C(FunctionCode::kCapfirst), "CC-", 2, 4},
    {"CEILING", C(FunctionCode::kCeiling), "NN-", 2, 4},
    {"DEC2HEX", C(FunctionCode::kDec2hex), "CN-", 2, 4},
    {"DTOS", C(FunctionCode::kDtos), "CD-", 2, 4},
    {"EMPTY", C(FunctionCode::kEmpty), "L?-", 2, 4},
    {"FLOOR", C(FunctionCode::kFloor), "NN-", 2, 4},
    {"HEX2DEC", C(FunctionCode::kHex2dec), "NC-", 2, 4},
    {"ISINT", C(FunctionCode::kIsint), "LN-", 2, 4},
    {"ISLASTDAY", C(FunctionCode::kIslastday), "LD-", 2, 4},
    {"ISLEAP", C(FunctionCode::kIsleap), "LD-", 2, 4},
    {"ISSTATE", C(FunctionCode::kIsstate), "LC-", 2, 4},
    {"LJUST", C(FunctionCode::kLjust), "CC-", 2, 4},
    {"NEXTKEY", C(FunctionCode::kNextkey), "N--", 2, 4},
    {"PATH", C(FunctionCode::kPath), "C--", 2, 4},
    {"RJUST", C(FunctionCode::kRjust), "CC-", 2, 4},
    {"SECONDS", C(FunctionCode::kSeconds), "N--", 2, 4},
    {"SELECT", C(FunctionCode::kSelect), "N--", 2, 4},
    {"STATENAME", C(FunctionCode::kStatename), "CC-", 2, 4},
    {"UANSI", C(FunctionCode::kUansi), "L--", 2, 4},
    {"UAUTH", C(FunctionCode::kUauth), "CN-", 2, 4},
    {"UIBMG", C(FunctionCode::kUibmg), "L--", 2, 4},
    {"ULINE", C(FunctionCode::kUline), "C--", 2, 4},
    {"ULOCATION", C(FunctionCode::kUlocation), "C--", 2, 4},
    {"UNAME", C(FunctionCode::kUname), "C--", 2, 4},
    {"UNOTES", C(FunctionCode::kUnotes), "C--", 2, 4},
    {"UMORE", C(FunctionCode::kUmore), "N--", 2, 4},
    {"UPRIV", C(FunctionCode::kUpriv), "N--", 2, 4},
    {"UWIDTH", C(FunctionCode::kUwidth), "N--", 2, 4},
    {"NUSERS", C(FunctionCode::kNusers), "N--", 2, 4},
    {"NMYUSERS", C(FunctionCode::kNmyusers), "N--", 2, 4},
    {"HOMEPATH", C(FunctionCode::kHomepath), "C--", 2, 4},
    {"MAILBOX", C(FunctionCode::kMailbox), "L?-", 2, 4},
    {"NEWMAIL", C(FunctionCode::kNewmail), "L?-", 2, 4},
    {"GETLPT", C(FunctionCode::kGetlpt), "LN-", 2, 4},
    {"DESCEND", C(FunctionCode::kDescend), "?\?-", 2, 4},
    {"USING", C(FunctionCode::kUsing), "C?-", 2, 4},
    {"ISSHARE", C(FunctionCode::kIsshare), "LC-", 2, 4},
    {"OPDATA", C(FunctionCode::kOpdata), "C--", 2, 4},
    {"OPTDATA", C(FunctionCode::kOptdata), "C--", 2, 4},
    {"ADEL", C(FunctionCode::kAdel), "L?N", 2, 4},
    {"AINS", C(FunctionCode::kAins), "L?N", 2, 4},
    {"FCOUNT", C(FunctionCode::kFcount), "N--", 2, 4},
    {"HARDCR", C(FunctionCode::kHardcr), "CC-", 2, 4},
    {"RAT", C(FunctionCode::kRat), "NCC", 2, 4},
    {"SETPRC", C(FunctionCode::kSetprc), "LNN", 2, 4},
    {"UPDATED", C(FunctionCode::kUpdated), "L--", 2, 4},
    {"DOSKAV", C(FunctionCode::kDoskav), "L--", 2, 4},
    {"FERROR", C(FunctionCode::kFerror), "N?-", 2, 4},
    {"FMAXLEN", C(FunctionCode::kFmaxlen), "N--", 2, 4},
    {"FLEN", C(FunctionCode::kFlen), "NN-", 2, 4},
    {"CRTRIM", C(FunctionCode::kCrtrim), "CC-", 2, 4},
    {"FDATE", C(FunctionCode::kFdate), "DC-", 2, 4},
    {"FTIME", C(FunctionCode::kFtime), "CC-", 2, 4},
    {"FSIZE", C(FunctionCode::kFsize), "NC-", 2, 4},
    {"SOUNDEX", C(FunctionCode::kSoundex), "CC-", 2, 4},
    // List 3 (minimum 4).
    {"IIF", C(FunctionCode::kIif), "?L?\?--", 3, 4},
    {"STR", C(FunctionCode::kStr), "CN?\?--", 3, 4},
    {"STUFF", C(FunctionCode::kStuff), "CCNNC-", 3, 4},
    {"SUBSTR", C(FunctionCode::kSubstr), "CCN?--", 3, 4},
    // List 4 (minimum 5).
    {"LASTDAY", C(FunctionCode::kLastday), "DD-", 4, 5},
    {"LASTKEY", C(FunctionCode::kLastkey), "N--", 4, 5},
    {"PROCLINE", C(FunctionCode::kProcline), "N--", 4, 5},
    {"PROCNAME", C(FunctionCode::kProcname), "C--", 4, 5},
    {"FINDNEXT", C(FunctionCode::kFindnext), "CC?", 4, 5},
    // List 5 (minimum 6).
    {"WAIT4LPT", C(FunctionCode::kWait4lpt), "LN?", 5, 6},
    {"WAIT4FLOCK", C(FunctionCode::kWait4flock), "L?-", 5, 6},
    {"WAIT4RLOCK", C(FunctionCode::kWait4rlock), "L?-", 5, 6},
    {"WAIT4MAIL", C(FunctionCode::kWait4mail), "L?-", 5, 6},
    {"INDEXEXT", C(FunctionCode::kIndexext), "C--", 5, 6},
    {"INDEXKEY", C(FunctionCode::kIndexkey), "CN-", 5, 6},
    {"INDEXORD", C(FunctionCode::kIndexord), "N--", 5, 6},
    // List 6 (minimum 4).
    {"ACOPY", C(FunctionCode::kAcopy), "L?\?\?\?\?", 6, 4},
    {"AFIELDS", C(FunctionCode::kAfields), "N?\?\?\?-", 6, 4},
    {"AFILL", C(FunctionCode::kAfill), "L?\?\?\?-", 6, 4},
    {"ASCAN", C(FunctionCode::kAscan), "N?\?\?\?-", 6, 4},
    {"ASORT", C(FunctionCode::kAsort), "L?\?\?--", 6, 4},
    {"ADSORT", C(FunctionCode::kAdsort), "L?\?\?--", 6, 4},
    {"ULREPLACE", C(FunctionCode::kUlreplace), "L?\?\?--", 6, 4},
    {"ULPEEK", C(FunctionCode::kUlpeek), "?NN?--", 6, 4},
    {"ULPOKE", C(FunctionCode::kUlpoke), "LNN?\?-", 6, 4},
    {"FBEXTRACT", C(FunctionCode::kFbextract), "CNN?--", 6, 4},
    {"FBINSERT", C(FunctionCode::kFbinsert), "NNNC?-", 6, 4},
    {"FBFILL", C(FunctionCode::kFbfill), "NNNC?-", 6, 4},
    {"FBMOVE", C(FunctionCode::kFbmove), "NNNNN?", 6, 4},
    // List 7 (minimum 5).
    {"FINDFIRST", C(FunctionCode::kFindfirst), "C?C?\?-", 7, 5},
};

}  // namespace

// Hands out a view of the constant table itself in search order, so it stays valid for the whole
// run and nothing has to be freed.
std::span<const FunctionTableEntry> RuntimeFunctionTable() { return kTable; }

// Scans the table from the top and compares the text with the front of each name. The returned
// pointer refers into the constant table, so it stays valid and must not be freed. Empty text
// finds nothing, because it is shorter than every name and below every minimum.
const FunctionTableEntry* FindFunction(std::string_view text) {
  // Folds a-z only, independent of any locale; other bytes must match the table exactly.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (const FunctionTableEntry& e : kTable) {
    // Text longer than the name cannot be an abbreviation of it. The comparison loop below relies
    // on this test too, since it indexes the name by positions of the text.
    if (text.size() > e.name.size()) continue;
    // The minimum applies to abbreviations only. "AT" is accepted with 2 characters because it is
    // the whole name, although its list asks for 4; "SUBS" finds SUBSTR, but "SUB" is passed over.
    if (text.size() < e.name.size() && static_cast<int>(text.size()) < e.minimum) continue;
    bool same = true;
    // Only the length of the text is compared, which is what makes a prefix count as a match; the
    // loop ends at the first difference.
    for (std::size_t i = 0; i < text.size() && same; ++i) same = upper(text[i]) == e.name[i];
    // The first match wins, with no search for a longer or exact one further down. "lastk" fails
    // on LASTREC at its fifth letter and goes on to LASTKEY, while "last" already stops at
    // LASTREC.
    if (same) return &e;
  }
  // Reached by unknown names and by abbreviations that are too short: "FIND" fits FINDNEXT and
  // FINDFIRST, but both need 5 characters.
  return nullptr;
}

}  // namespace runtime
