/*
 * Turns a function name, whole or abbreviated, into its code and signature. The names stand in one
 * constant table whose order decides which function a short name means, and an index built at
 * compile time groups them by first letter without changing that order. FindFunction walks the
 * group of the word's first letter and copies out the first match. Array subscripts have no name
 * to look up, so their record is built by hand, and the release check works on the code that
 * either way yields. Nothing here changes at run time, so lookups do not affect each other.
 */
#include "compiler/function_catalogue.h"

#include <array>

#include "compiler/word_match.h"
#include "format/function_codes.h"

namespace compiler {
namespace {

using format::FunctionCode;

// Lets the rows name their codes while the entries hold plain 16-bit numbers, which the release
// check can compare as a range.
constexpr std::uint16_t C(FunctionCode c) { return static_cast<std::uint16_t>(c); }

// Eight lists, searched in this order; each keeps its own minimum
// abbreviation. Within a list the names are tried left to right, so LAST
// finds LASTREC (list 2) before LASTDAY (list 5) is reached.
constexpr CatalogueEntry kCatalogue[] = {
    {"ABS", C(FunctionCode::kAbs), "NN-", 1, 4},                   // 0x0001
    {"ACCESS", C(FunctionCode::kAccess), "N--", 1, 4},             // 0x0002
    {"ASC", C(FunctionCode::kAsc), "NC-", 1, 4},                   // 0x0003
    {"AT", C(FunctionCode::kAt), "NCC", 1, 4},                     // 0x0004
    {"BOF", C(FunctionCode::kBof), "L--", 1, 4},                   // 0x0005
    {"CDOW", C(FunctionCode::kCdow), "CD-", 1, 4},                 // 0x0006
    {"CHR", C(FunctionCode::kChr), "CN-", 1, 4},                   // 0x0007
    {"CMONTH", C(FunctionCode::kCmonth), "CD-", 1, 4},             // 0x0008
    {"COL", C(FunctionCode::kCol), "N--", 1, 4},                   // 0x0009
    {"CTOD", C(FunctionCode::kCtod), "DC-", 1, 4},                 // 0x000A
    {"DATE", C(FunctionCode::kDate), "D--", 1, 4},                 // 0x000B
    {"DAY", C(FunctionCode::kDay), "ND-", 1, 4},                   // 0x000C
    {"DBF", C(FunctionCode::kDbf), "C--", 1, 4},                   // 0x000D
    {"DELETED", C(FunctionCode::kDeleted), "L--", 1, 4},           // 0x000E
    {"DISKSPACE", C(FunctionCode::kDiskspace), "N?-", 1, 4},       // 0x000F
    {"DOW", C(FunctionCode::kDow), "ND-", 1, 4},                   // 0x0010
    {"DTOC", C(FunctionCode::kDtoc), "CD-", 1, 4},                 // 0x0011
    {"EOF", C(FunctionCode::kEof), "L--", 1, 4},                   // 0x0012
    {"ERROR", C(FunctionCode::kError), "N--", 1, 4},               // 0x0013
    {"EXP", C(FunctionCode::kExp), "NN-", 1, 4},                   // 0x0014
    {"FIELD", C(FunctionCode::kField), "CN-", 1, 4},               // 0x0015
    {"FILE", C(FunctionCode::kFile), "LC-", 1, 4},                 // 0x0016
    {"FKLABEL", C(FunctionCode::kFklabel), "CN-", 1, 4},           // 0x0017
    {"FKMAX", C(FunctionCode::kFkmax), "N--", 1, 4},               // 0x0018
    {"FLOCK", C(FunctionCode::kFlock), "L--", 1, 4},               // 0x0019
    {"FOUND", C(FunctionCode::kFound), "L--", 1, 4},               // 0x001A
    {"GETENV", C(FunctionCode::kGetenv), "CC-", 1, 4},             // 0x001B
    {"INKEY", C(FunctionCode::kInkey), "N?-", 1, 4},               // 0x001D
    {"INT", C(FunctionCode::kInt), "NN-", 1, 4},                   // 0x001E
    {"ISALPHA", C(FunctionCode::kIsalpha), "LC-", 1, 4},           // 0x001F
    {"ISCOLOR", C(FunctionCode::kIscolor), "L--", 1, 4},           // 0x0020
    {"ISLOWER", C(FunctionCode::kIslower), "LC-", 1, 4},           // 0x0021
    {"ISUPPER", C(FunctionCode::kIsupper), "LC-", 1, 4},           // 0x0022
    {"LEFT", C(FunctionCode::kLeft), "CCN", 1, 4},                 // 0x0023
    {"LEN", C(FunctionCode::kLen), "N?-", 1, 4},                   // 0x0024
    {"LOCK", C(FunctionCode::kLock), "L--", 2, 4},                 // 0x0025
    {"LOG", C(FunctionCode::kLog), "NN-", 2, 4},                   // 0x0026
    {"LOWER", C(FunctionCode::kLower), "CC-", 2, 4},               // 0x0027
    {"LTRIM", C(FunctionCode::kLtrim), "CC-", 2, 4},               // 0x0028
    {"LUPDATE", C(FunctionCode::kLupdate), "D--", 2, 4},           // 0x0029
    {"MAX", C(FunctionCode::kMax), "NNN", 2, 4},                   // 0x002A
    {"MESSAGE", C(FunctionCode::kMessage), "C?-", 2, 4},           // 0x002B
    {"MIN", C(FunctionCode::kMin), "NNN", 2, 4},                   // 0x002C
    {"MOD", C(FunctionCode::kMod), "NNN", 2, 4},                   // 0x002D
    {"MONTH", C(FunctionCode::kMonth), "ND-", 2, 4},               // 0x002E
    {"NDX", C(FunctionCode::kNdx), "CN-", 2, 4},                   // 0x002F
    {"OS", C(FunctionCode::kOs), "C--", 2, 4},                     // 0x0030
    {"PCOL", C(FunctionCode::kPcol), "N--", 2, 4},                 // 0x0031
    {"PROW", C(FunctionCode::kProw), "N--", 2, 4},                 // 0x0032
    {"READKEY", C(FunctionCode::kReadkey), "N--", 2, 4},           // 0x0033
    {"RECCOUNT", C(FunctionCode::kReccount), "N--", 2, 4},         // 0x0034
    {"RECNO", C(FunctionCode::kRecno), "N--", 2, 4},               // 0x0035
    {"RECSIZE", C(FunctionCode::kRecsize), "N--", 2, 4},           // 0x0036
    {"REPLICATE", C(FunctionCode::kReplicate), "CCN", 2, 4},       // 0x0037
    {"RIGHT", C(FunctionCode::kRight), "CCN", 2, 4},               // 0x0038
    {"RLOCK", C(FunctionCode::kRlock), "L--", 2, 4},               // 0x0039
    {"ROUND", C(FunctionCode::kRound), "NNN", 2, 4},               // 0x003A
    {"ROW", C(FunctionCode::kRow), "N--", 2, 4},                   // 0x003B
    {"RTRIM", C(FunctionCode::kRtrim), "CC-", 2, 4},               // 0x003C
    {"SPACE", C(FunctionCode::kSpace), "CN-", 2, 4},               // 0x003D
    {"SQRT", C(FunctionCode::kSqrt), "NN-", 2, 4},                 // 0x003E
    {"TIME", C(FunctionCode::kTime), "C--", 2, 4},                 // 0x0042
    {"TRANSFORM", C(FunctionCode::kTransform), "C?C", 2, 4},       // 0x0043
    {"TRIM", C(FunctionCode::kTrim), "CC-", 2, 4},                 // 0x0044
    {"TYPE", C(FunctionCode::kType), "CC-", 2, 4},                 // 0x0045
    {"UPPER", C(FunctionCode::kUpper), "CC-", 2, 4},               // 0x0046
    {"VAL", C(FunctionCode::kVal), "NC-", 2, 4},                   // 0x0047
    {"VERSION", C(FunctionCode::kVersion), "C--", 2, 4},           // 0x0048
    {"YEAR", C(FunctionCode::kYear), "ND-", 2, 4},                 // 0x0049
    {"LASTREC", C(FunctionCode::kLastrec), "N--", 2, 4},           // 0x0034
    {"IIF", C(FunctionCode::kIif), "?L?\?--", 3, 4},               // 0x001C
    {"STR", C(FunctionCode::kStr), "CN?\?--", 3, 4},               // 0x003F
    {"STUFF", C(FunctionCode::kStuff), "CCNNC-", 3, 4},            // 0x0040
    {"SUBSTR", C(FunctionCode::kSubstr), "CCN?--", 3, 4},          // 0x0041
    {"ALIAS", C(FunctionCode::kAlias), "C?-", 4, 4},               // 0x0101
    {"CAPFIRST", C(FunctionCode::kCapfirst), "CC-", 4, 4},         // 0x0102
    {"CEILING", C(FunctionCode::kCeiling), "NN-", 4, 4},           // 0x0103
    {"DEC2HEX", C(FunctionCode::kDec2hex), "CN-", 4, 4},           // 0x0104
    {"DTOS", C(FunctionCode::kDtos), "CD-", 4, 4},                 // 0x0105
    {"EMPTY", C(FunctionCode::kEmpty), "L?-", 4, 4},               // 0x0106
    {"FLOOR", C(FunctionCode::kFloor), "NN-", 4, 4},               // 0x0107
    {"HEX2DEC", C(FunctionCode::kHex2dec), "NC-", 4, 4},           // 0x0108
    {"ISINT", C(FunctionCode::kIsint), "LN-", 4, 4},               // 0x0109
    {"ISLASTDAY", C(FunctionCode::kIslastday), "LD-", 4, 4},       // 0x010A
    {"ISLEAP", C(FunctionCode::kIsleap), "LD-", 4, 4},             // 0x010B
    {"ISSTATE", C(FunctionCode::kIsstate), "LC-", 4, 4},           // 0x010C
    {"LJUST", C(FunctionCode::kLjust), "CC-", 4, 4},               // 0x010F
    {"NEXTKEY", C(FunctionCode::kNextkey), "N--", 4, 4},           // 0x0110
    {"PATH", C(FunctionCode::kPath), "C--", 4, 4},                 // 0x0111
    {"RJUST", C(FunctionCode::kRjust), "CC-", 4, 4},               // 0x0114
    {"SECONDS", C(FunctionCode::kSeconds), "N--", 4, 4},           // 0x0115
    {"SELECT", C(FunctionCode::kSelect), "N--", 4, 4},             // 0x0116
    {"STATENAME", C(FunctionCode::kStatename), "CC-", 4, 4},       // 0x0117
    {"UANSI", C(FunctionCode::kUansi), "L--", 4, 4},               // 0x0118
    {"UAUTH", C(FunctionCode::kUauth), "CN-", 4, 4},               // 0x0119
    {"UIBMG", C(FunctionCode::kUibmg), "L--", 4, 4},               // 0x011A
    {"ULINE", C(FunctionCode::kUline), "C--", 4, 4},               // 0x011B
    {"ULOCATION", C(FunctionCode::kUlocation), "C--", 4, 4},       // 0x011C
    {"UNAME", C(FunctionCode::kUname), "C--", 4, 4},               // 0x011D
    {"UNOTES", C(FunctionCode::kUnotes), "C--", 4, 4},             // 0x011E
    {"UMORE", C(FunctionCode::kUmore), "N--", 4, 4},               // 0x011F
    {"UPRIV", C(FunctionCode::kUpriv), "N--", 4, 4},               // 0x0120
    {"UWIDTH", C(FunctionCode::kUwidth), "N--", 4, 4},             // 0x0121
    {"NUSERS", C(FunctionCode::kNusers), "N--", 4, 4},             // 0x0122
    {"NMYUSERS", C(FunctionCode::kNmyusers), "N--", 4, 4},         // 0x0123
    {"HOMEPATH", C(FunctionCode::kHomepath), "C--", 4, 4},         // 0x0124
    {"MAILBOX", C(FunctionCode::kMailbox), "L?-", 4, 4},           // 0x0125
    {"NEWMAIL", C(FunctionCode::kNewmail), "L?-", 4, 4},           // 0x0126
    {"GETLPT", C(FunctionCode::kGetlpt), "LN-", 4, 4},             // 0x0127
    {"DESCEND", C(FunctionCode::kDescend), "?\?-", 4, 4},          // 0x012C
    {"USING", C(FunctionCode::kUsing), "C?-", 4, 4},               // 0x012D
    {"ISSHARE", C(FunctionCode::kIsshare), "LC-", 4, 4},           // 0x012E
    {"ADEL", C(FunctionCode::kAdel), "L?N", 4, 4},                 // 0x0131
    {"AINS", C(FunctionCode::kAins), "L?N", 4, 4},                 // 0x0134
    {"FCOUNT", C(FunctionCode::kFcount), "N--", 4, 4},             // 0x0137
    {"HARDCR", C(FunctionCode::kHardcr), "CC-", 4, 4},             // 0x0138
    {"RAT", C(FunctionCode::kRat), "NCC", 4, 4},                   // 0x013C
    {"SETPRC", C(FunctionCode::kSetprc), "LNN", 4, 4},             // 0x013D
    {"UPDATED", C(FunctionCode::kUpdated), "L--", 4, 4},           // 0x013E
    {"OPDATA", C(FunctionCode::kOpdata), "C--", 4, 4},             // 0x012F
    {"OPTDATA", C(FunctionCode::kOptdata), "C--", 4, 4},           // 0x012F
    {"DOSKAV", C(FunctionCode::kDoskav), "L--", 4, 4},             // 0x0143
    {"FERROR", C(FunctionCode::kFerror), "N?-", 4, 4},             // 0x0144
    {"FMAXLEN", C(FunctionCode::kFmaxlen), "N--", 4, 4},           // 0x0145
    {"FLEN", C(FunctionCode::kFlen), "NN-", 4, 4},                 // 0x0146
    {"CRTRIM", C(FunctionCode::kCrtrim), "CC-", 4, 4},             // 0x014B
    {"FDATE", C(FunctionCode::kFdate), "DC-", 4, 4},               // 0x014C
    {"FTIME", C(FunctionCode::kFtime), "CC-", 4, 4},               // 0x014D
    {"FSIZE", C(FunctionCode::kFsize), "NC-", 4, 4},               // 0x014E
    {"SOUNDEX", C(FunctionCode::kSoundex), "CC-", 4, 4},           // 0x0151
    {"LASTDAY", C(FunctionCode::kLastday), "DD-", 5, 5},           // 0x010D
    {"LASTKEY", C(FunctionCode::kLastkey), "N--", 5, 5},           // 0x010E
    {"PROCLINE", C(FunctionCode::kProcline), "N--", 5, 5},         // 0x0112
    {"PROCNAME", C(FunctionCode::kProcname), "C--", 5, 5},         // 0x0113
    {"FINDNEXT", C(FunctionCode::kFindnext), "CC?", 5, 5},         // 0x0150
    {"WAIT4LPT", C(FunctionCode::kWait4lpt), "LN?", 6, 6},         // 0x0128
    {"WAIT4FLOCK", C(FunctionCode::kWait4flock), "L?-", 6, 6},     // 0x0129
    {"WAIT4RLOCK", C(FunctionCode::kWait4rlock), "L?-", 6, 6},     // 0x012A
    {"WAIT4MAIL", C(FunctionCode::kWait4mail), "L?-", 6, 6},       // 0x012B
    {"INDEXEXT", C(FunctionCode::kIndexext), "C--", 6, 6},         // 0x0139
    {"INDEXKEY", C(FunctionCode::kIndexkey), "CN-", 6, 6},         // 0x013A
    {"INDEXORD", C(FunctionCode::kIndexord), "N--", 6, 6},         // 0x013B
    {"ACOPY", C(FunctionCode::kAcopy), "L?\??\??", 7, 4},          // 0x0130
    {"AFIELDS", C(FunctionCode::kAfields), "N?\??\?-", 7, 4},      // 0x0132
    {"AFILL", C(FunctionCode::kAfill), "L?\??\?-", 7, 4},          // 0x0133
    {"ASCAN", C(FunctionCode::kAscan), "N?\??\?-", 7, 4},          // 0x0135
    {"ASORT", C(FunctionCode::kAsort), "L?\?\?--", 7, 4},          // 0x0136
    {"ADSORT", C(FunctionCode::kAdsort), "L?\?\?--", 7, 4},        // 0x013F
    {"ULREPLACE", C(FunctionCode::kUlreplace), "L?\?\?--", 7, 4},  // 0x0140
    {"ULPEEK", C(FunctionCode::kUlpeek), "?NN?--", 7, 4},          // 0x0141
    {"ULPOKE", C(FunctionCode::kUlpoke), "LNN?\?-", 7, 4},         // 0x0142
    {"FBEXTRACT", C(FunctionCode::kFbextract), "CNN?--", 7, 4},    // 0x0147
    {"FBINSERT", C(FunctionCode::kFbinsert), "NNNC?-", 7, 4},      // 0x0148
    {"FBFILL", C(FunctionCode::kFbfill), "NNNC?-", 7, 4},          // 0x014A
    {"FBMOVE", C(FunctionCode::kFbmove), "NNNNN?", 7, 4},          // 0x0149
    {"FINDFIRST", C(FunctionCode::kFindfirst), "C?C?\?-", 8, 5},   // 0x014F
};

// A row added or lost by accident stops the build. The count also has to stay small enough for the
// one-byte positions in LetterIndex. Codes are not unique across rows: RECCOUNT and LASTREC share
// 0x0034, and OPDATA and OPTDATA share 0x012F, so a code cannot be turned back into one name.
static_assert(std::size(kCatalogue) == 156);

// FERROR (0x0144) to FINDNEXT (0x0150) are newer than release 1.1.
constexpr std::uint16_t kFirstNewerFunction = 0x0144;
// Both ends belong to the range. It goes by code and not by place in the table, so FBMOVE (0x0149)
// falls inside it although it stands in list 7, while SOUNDEX (0x0151) falls outside.
constexpr std::uint16_t kLastNewerFunction = 0x0150;

// The catalogue's indices grouped by first letter, each group in search
// order, so that a lookup only tries the names that can match.
struct LetterIndex {
  // Positions in kCatalogue. One byte is enough because the highest position is 155; a table of
  // more than 256 rows would need a wider type.
  std::array<std::uint8_t, std::size(kCatalogue)> order{};
  // Group n runs from start[n] up to but not including start[n + 1], so 26 letters need 27 bounds.
  // The thirteen A names put the start of B at 13, and BOF alone puts the start of C at 14. A
  // letter without names, such as Q, has two equal bounds and an empty group.
  std::array<std::uint8_t, 27> start{};
};

// Makes one pass over the table for each letter and appends the rows that begin with it. The cost
// of 26 passes falls on the build, not on a lookup.
constexpr LetterIndex MakeLetterIndex() {
  LetterIndex x;
  std::size_t n = 0;
  for (int letter = 0; letter < 26; ++letter) {
    // Recorded before the letter's rows are added, so it is also the end of the previous letter's
    // group.
    x.start[static_cast<std::size_t>(letter)] = static_cast<std::uint8_t>(n);
    // Going through the rows in ascending order keeps the search order inside a group. That is
    // what leaves LASTREC ahead of LASTDAY, and so decides what LAST means.
    for (std::size_t i = 0; i < std::size(kCatalogue); ++i) {
      // Relies on the capital letters having consecutive codes. A name that begins with anything
      // else matches no pass and is left out, so n ends up short of the table size.
      if (kCatalogue[i].name[0] == 'A' + letter) x.order[n++] = static_cast<std::uint8_t>(i);
    }
  }
  // Closes the group of Z, which has no following letter to mark its end.
  x.start[26] = static_cast<std::uint8_t>(n);
  return x;
}

// Built as a constant, so a write past the end of either array would be a compile error instead of
// damaged memory.
constexpr LetterIndex kByLetter = MakeLetterIndex();
// The last bound equals the table size when each row was placed in a group. A row spelled in lower
// case would be skipped above and caught here.
static_assert(kByLetter.start[26] == std::size(kCatalogue), "every name starts with a letter");

}  // namespace

// The span looks into static storage, so it stays valid for the whole run. Its order is the search
// order, not the alphabet.
std::span<const CatalogueEntry> FunctionCatalogue() { return kCatalogue; }

// The first match wins, even if a later name would fit as well. LAST stops at LASTREC, whereas
// LASTK passes over LASTREC and LASTDAY and reaches LASTKEY. The result is a copy, so a caller may
// change it without touching the table.
std::optional<FunctionInfo> FindFunction(std::string_view name) {
  // Must come before name[0] is read, since an empty view has no first character.
  if (name.empty()) return std::nullopt;
  // Folding lets upper(x) reach the same group as UPPER(x).
  const char first = FoldUpper(name[0]);
  // A word that begins with a digit or a sign cannot name a function. Without this test the
  // subtraction below would give an index outside the bounds table.
  if (first < 'A' || first > 'Z') return std::nullopt;
  const auto letter = static_cast<std::size_t>(first - 'A');
  // For Z the letter is 25, so letter + 1 reads the closing bound at 26 and stays inside the
  // array.
  for (std::size_t k = kByLetter.start[letter]; k < kByLetter.start[letter + 1]; ++k) {
    const CatalogueEntry& e = kCatalogue[kByLetter.order[k]];
    // Each entry brings its own minimum length. UPPE is long enough for UPPER with its 4, but
    // WAIT4 is one letter short of the 6 that WAIT4LPT asks for and ends as unknown.
    if (!WordMatches(name, e.name, e.minimum)) continue;
    FunctionInfo info;
    info.code = e.code;
    // The first character is the result type and the rest are the arguments: "CCN?--" for SUBSTR
    // gives a character result from a character and a number, with a third argument of open type
    // that may be left out. Many signatures have three characters; the positions after them keep
    // the values a new FunctionInfo starts with.
    for (std::size_t i = 0; i < e.signature.size() && i < 6; ++i)
      info.signature[i] = e.signature[i];
    return info;
  }
  // Reached when the letter's group is empty or none of its names fits the word.
  return std::nullopt;
}

// Follows the same rules as the lookup, so an accepted abbreviation counts as a function name too:
// UPPE does, UPP does not.
bool IsFunctionName(std::string_view word) { return FindFunction(word).has_value(); }

// Gives a subscript the same kind of record as a named function, so A[1] can be compiled like a
// call with the array and the index as arguments. The flag picks the code: X[2] = 1 stores through
// 0x01FF, and ? A[1] reads through 0x01FE.
FunctionInfo ArrayFunction(bool target) {
  FunctionInfo info;
  info.code = C(target ? FunctionCode::kArrayTarget : FunctionCode::kArrayElement);
  // The type of an element is not known here, so the result is left open.
  info.signature[0] = '?';
  // The first argument is the array itself, also without a fixed type.
  info.signature[1] = '?';
  // The second argument is the subscript and is numeric. No position is filled after it; a second
  // subscript, as in A[1,2], is refused as an unexpected expression.
  info.signature[2] = 'N';
  return info;
}

// Judges the code alone and knows nothing of the options, so the caller has to apply it just when
// release 1.1 is asked for. Abbreviations need no special care, because they have become codes by
// then. The array codes 0x01FE and 0x01FF lie above the range and pass.
bool RefusedUnderRel11(std::uint16_t code) {
  return code >= kFirstNewerFunction && code <= kLastNewerFunction;
}

}  // namespace compiler
