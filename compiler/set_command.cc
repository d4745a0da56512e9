// SET statements: the SET keyword (and for some keywords fixed words after
// it) decides one of the SET verb codes; the operands are compiled like any
// command's. Fixed words that are required or tested are consumed.
#include "compiler/compiler.h"
#include "compiler/set_forms.h"
#include "compiler/word_match.h"
#include "format/verb_codes.h"

namespace compiler {
namespace {

using format::VerbCode;

// Turns the words after SET into a verb code plus the settings the scanner needs for the operands,
// and lists the same forms as plain data. One constant table drives both: RecognizeSet takes the
// first row whose word matches, and the row's form decides which fixed words are consumed and
// which code and clause words apply. Operands are not compiled here; the caller goes on from the
// position and terminator handed back, with the settings left in the compiler's members. SetForms
// walks the same rows, so a new form needs a case in both switches.
constexpr std::string_view kOnOff = "ON OFF";

// Rows hold plain 16-bit codes rather than the enum so that 0 can mark a keyword that gives no
// verb.
constexpr std::uint16_t V(VerbCode v) { return static_cast<std::uint16_t>(v); }

// Rows of the three refusing forms, kUnimplemented, kUnimplementedTo and kToOr1014, carry code 0
// and end in an error whatever follows them.
enum class Form {
  kPlain,            // the code, the keyword list
  kPeekTo,           // TO consumed when present: the second code
  kRequiresTo,       // TO must follow
  kUnimplemented,    // 1015
  kUnimplementedTo,  // 1015, a following TO consumed
  kToOr1014,         // 1015 when TO follows, 1014 otherwise
  kUpdate,           // BELL must follow
  kDisplay,          // RULES, then TO
  kDivide,           // BY, then ZERO, then TO
  kFilter,           // TO, then FILE peeked
  kRelation,         // TO, raw text captured after it
};

// The to_ fields are read for kPeekTo only. The literal field is read for kPlain, kPeekTo and
// kRequiresTo; the other forms set the filename members themselves or leave them clear.
struct SetRow {
  std::string_view word;
  std::uint16_t code;
  Form form;
  std::string_view clauses = {};
  std::uint16_t to_code = 0;  // kPeekTo: the SET ... TO code
  std::string_view to_clauses = {};
  int literal = 0;     // 1 literal operands, 3 literal operand 1 (plain form)
  int to_literal = 0;  // the same for the TO form
};

// Searched from the top with a minimum of four letters, so a new word that shares its first four
// letters with an earlier row could not be reached by its abbreviation.
constexpr SetRow kSets[] = {
    {"ALTERNATE", V(VerbCode::kSetAlternateOnOff), Form::kPeekTo, kOnOff,
     V(VerbCode::kSetAlternateTo), "APPEND", 0, 3},
    {"BELL", V(VerbCode::kSetBell), Form::kPlain, kOnOff},
    {"UPDATE", V(VerbCode::kSetUpdateBell), Form::kUpdate, "ON OFF ROLLBACK"},
    {"SOFTSEEK", V(VerbCode::kSetSoftseek), Form::kPlain, kOnOff},
    {"EDITOR", V(VerbCode::kSetEditor), Form::kPlain,
     "READONLY NOMENU NORFILE NORPATH NOWFILE NOWPATH NOISTAT IGRAVE"},
    {"DISCONNECT", V(VerbCode::kSetDisconnect), Form::kPlain, "MAXINST MAXREPS"},
    {"CARRY", 0, Form::kUnimplemented},
    {"CATALOG", 0, Form::kUnimplementedTo},
    {"CENTURY", V(VerbCode::kSetCentury), Form::kPlain, kOnOff},
    {"COLOR", V(VerbCode::kSetColorOnOff), Form::kPeekTo, {}, V(VerbCode::kSetColorTo), {}, 0, 1},
    {"CONFIRM", V(VerbCode::kSetConfirm), Form::kPlain, kOnOff},
    {"CONSOLE", V(VerbCode::kSetConsole), Form::kPlain, kOnOff},
    {"DATE", V(VerbCode::kSetDate), Form::kPlain, "AMERICAN ANSI BRITISH ITALIAN FRENCH GERMAN"},
    {"DEBUG", 0, Form::kUnimplemented},
    {"DECIMALS", V(VerbCode::kSetDecimalsTo), Form::kRequiresTo, "DEFAULT"},
    {"DEFAULT", V(VerbCode::kSetDefaultTo), Form::kRequiresTo},
    {"DELETED", V(VerbCode::kSetDeleted), Form::kPlain, kOnOff},
    {"DELIMITERS", V(VerbCode::kSetDelimitersOnOff), Form::kPeekTo, kOnOff,
     V(VerbCode::kSetDelimitersTo)},
    {"DEVICE", V(VerbCode::kSetDeviceTo), Form::kRequiresTo, "PRINT SCREEN"},
    {"DISPLAY", V(VerbCode::kSetDisplayRulesTo), Form::kDisplay, "NALO STD1 STD2"},
    {"DIVIDE", V(VerbCode::kSetDivideByZeroTo), Form::kDivide, "ERROR INFINITY"},
    {"DOHISTORY", 0, Form::kUnimplemented},
    {"ECHO", 0, Form::kUnimplemented},
    {"ENCRYPTION", V(VerbCode::kSetEncryption), Form::kPlain, kOnOff},
    {"ESCAPE", V(VerbCode::kSetEscape), Form::kPlain, kOnOff},
    {"EXACT", V(VerbCode::kSetExact), Form::kPlain, kOnOff},
    {"EXCLUSIVE", V(VerbCode::kSetExclusive), Form::kPlain, kOnOff},
    {"FIELDS", V(VerbCode::kSetFieldsOnOff), Form::kPeekTo, kOnOff, V(VerbCode::kSetFieldsTo)},
    {"FILTER", V(VerbCode::kSetFilterTo), Form::kFilter},
    {"FIXED", V(VerbCode::kSetFixed), Form::kPlain, kOnOff},
    {"FORMAT", V(VerbCode::kSetFormatTo), Form::kRequiresTo, "NOCLEAR"},
    {"FUNCTION", V(VerbCode::kSetFunction), Form::kPlain},
    {"HEADING", 0, Form::kUnimplemented},
    {"HELP", 0, Form::kUnimplemented},
    {"HISTORY", 0, Form::kUnimplementedTo},
    {"INDEX", V(VerbCode::kSetIndexTo), Form::kRequiresTo, {}, 0, {}, 1},
    {"INTENSITY", V(VerbCode::kSetIntensity), Form::kPlain, kOnOff},
    {"MARGIN", V(VerbCode::kSetMarginTo), Form::kRequiresTo},
    {"MEMOWIDTH", V(VerbCode::kSetMemowidthTo), Form::kRequiresTo},
    {"MENU", 0, Form::kUnimplemented},
    {"MESSAGE", V(VerbCode::kSetMessageTo), Form::kRequiresTo},
    {"ODOMETER", 0, Form::kToOr1014},
    {"ORDER", V(VerbCode::kSetOrderTo), Form::kRequiresTo},
    {"PATH", V(VerbCode::kSetPathTo), Form::kRequiresTo},
    {"PRINTER", V(VerbCode::kSetPrinterOnOff), Form::kPeekTo, kOnOff, V(VerbCode::kSetPrinterTo),
     "LPT1 LPT2 LPT3 LPT4"},
    {"PROCEDURE", V(VerbCode::kSetProcedureTo), Form::kRequiresTo},
    {"RELATION", V(VerbCode::kSetRelationTo), Form::kRelation, "RECNO() INTO ADDITIVE"},
    {"SAFETY", V(VerbCode::kSetSafety), Form::kPlain, kOnOff},
    {"SCOREBOARD", V(VerbCode::kSetScoreboard), Form::kPlain, kOnOff},
    {"STATUS", V(VerbCode::kSetStatus), Form::kPlain, kOnOff},
    {"STEP", 0, Form::kUnimplemented},
    {"TALK", V(VerbCode::kSetTalk), Form::kPlain, kOnOff},
    {"TITLE", 0, Form::kUnimplemented},
    {"TYPEAHEAD", V(VerbCode::kSetTypeaheadTo), Form::kRequiresTo},
    {"UNIQUE", V(VerbCode::kSetUnique), Form::kPlain, kOnOff},
    {"VIEW", 0, Form::kToOr1014},
};

}  // namespace

// recognize_set: REQUIRES pos and term are those right after the word SET.
Status Compiler::RecognizeSet(std::uint16_t& verb, int& pos, char& term) {
  // Cleared first, so that every error return below leaves the verb code at 0.
  verb = 0;
  // A bare SET is answered as unimplemented (1015), not as a syntax error.
  if (term == 0) return ErrorCode::kUnimplementedVerbCompile;
  // An alias of the compiler's shared token: each ScanToken call overwrites it, so next and term
  // must be copied out before the next scan.
  Token& w = token_;
  ScanToken(pos, kClauseSet, w);
  // The scanner's own error is passed on unchanged instead of being reported as an unknown
  // keyword.
  if (w.status != 0) return Status::FromRaw(static_cast<std::uint16_t>(w.status));
  const SetRow* row = nullptr;
  for (const SetRow& r : kSets) {
    // SET DECI TO 2 finds DECIMALS here; its form then consumes TO, and the 2 is left for the
    // operand compiler.
    if (WordMatches(w.view(), r.word, 4)) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return ErrorCode::kInvalidVerbSyntax;
  // The caller's position moves only once the keyword is known.
  pos = w.next;
  term = w.term;
  // Each required word must follow; the position moves past it.
  auto require = [&](std::string_view word, int minimum) {
    // Scans from the current position, so successive calls check successive words. On failure pos
    // and term stay put, though the shared token has changed.
    ScanToken(pos, kClauseSet, w);
    if (w.status != 0 || !WordMatches(w.view(), word, minimum)) return false;
    pos = w.next;
    term = w.term;
    return true;
  };
  // Works like require, but callers take false as a choice between two forms. A scan error also
  // counts as an absent word.
  auto peek = [&](std::string_view word, int minimum) {
    ScanToken(pos, kClauseSet, w);
    if (w.status != 0 || !WordMatches(w.view(), word, minimum)) return false;
    pos = w.next;
    term = w.term;
    return true;
  };
  // Kind 0 leaves the filename members as ResetStatementState cleared them. Kind 3 also restricts
  // the literal text to operand 1, as ALTERNATE TO needs when APPEND may follow.
  auto literal = [this](int kind) {
    if (kind == 0) return;
    filename_term_ = 44;
    if (kind == 3) filename_operand_ = 1;
  };
  switch (row->form) {
    case Form::kPlain:
      verb = row->code;
      clause_list_ = row->clauses;
      literal(row->literal);
      break;
    case Form::kPeekTo:
      // SET ALTERNATE TO LOG consumes TO and takes the second code with APPEND as clause word. SET
      // ALTERNATE ON takes the first code, and ON stays in place to be compiled as an operand.
      if (peek("TO", 2)) {
        verb = row->to_code;
        clause_list_ = row->to_clauses;
        literal(row->to_literal);
      } else {
        verb = row->code;
        clause_list_ = row->clauses;
        literal(row->literal);
      }
      break;
    case Form::kRequiresTo:
      // Returns before the code is stored, so a missing TO leaves the verb at 0.
      if (!require("TO", 2)) return ErrorCode::kInvalidVerbSyntax;
      verb = row->code;
      clause_list_ = row->clauses;
      literal(row->literal);
      break;
    case Form::kUnimplemented:
      return ErrorCode::kUnimplementedVerbCompile;
    case Form::kUnimplementedTo:
      (void)peek("TO", 2);
      // The error is 1015 with or without TO; the peek only moves pos and term, which the dump
      // trace receives.
      return ErrorCode::kUnimplementedVerbCompile;
    case Form::kToOr1014:
      // SET VIEW TO X gives 1015, while SET VIEW with anything else or nothing after it gives
      // 1014.
      return peek("TO", 2) ? ErrorCode::kUnimplementedVerbCompile : ErrorCode::kInvalidVerbSyntax;
    case Form::kUpdate:
      if (!require("BELL", 4)) return ErrorCode::kInvalidVerbSyntax;
      verb = row->code;
      clause_list_ = row->clauses;
      break;
    case Form::kDisplay:
      // The order of the calls is the order of the words, since each success moves the position
      // for the next.
      if (!require("RULES", 4) || !require("TO", 2)) return ErrorCode::kInvalidVerbSyntax;
      verb = row->code;
      clause_list_ = row->clauses;
      break;
    case Form::kDivide:
      // In SET DIVIDE BY ZERO TO INFINITY three words are consumed in turn, and INFINITY remains
      // as the operand.
      if (!require("BY", 2) || !require("ZERO", 4) || !require("TO", 2)) {
        return ErrorCode::kInvalidVerbSyntax;
      }
      verb = row->code;
      clause_list_ = row->clauses;
      break;
    case Form::kFilter:
      if (!require("TO", 2)) return ErrorCode::kInvalidVerbSyntax;
      // Must come after TO has been consumed. If FILE is absent the position still stands right
      // after TO, where the condition text begins.
      if (peek("FILE", 4)) {
        verb = V(VerbCode::kSetFilterToFile);
        literal(1);
      } else {
        // The whole rest of the statement is one character constant.
        verb = row->code;
        // The line reader ends lines at byte 13 and does not store it, so this end mark cannot
        // turn up inside the condition, commas included.
        filename_term_ = 13;
      }
      break;
    case Form::kRelation:
      if (!require("TO", 2)) return ErrorCode::kInvalidVerbSyntax;
      verb = row->code;
      clause_list_ = row->clauses;
      filename_term_ = 44;
      filename_clause_ = true;
      // Set after TO is consumed, so it marks the start of the key. CompileStatementBody notes
      // where the first operand ends and, if more text follows, compiles again from here.
      capture_start_ = pos;
      break;
  }
  return {};
}

// The keyword and clauses of each entry are views into the constant table and stay valid for the
// whole run; the statement text is owned by the entry.
std::vector<SetForm> SetForms() {
  std::vector<SetForm> out;
  const auto statement = [](const SetRow& r, std::string_view tail) {
    std::string s = "SET " + std::string(r.word);
    if (!tail.empty()) s += " " + std::string(tail);
    return s;
  };
  const std::uint16_t k1015 = static_cast<std::uint16_t>(ErrorCode::kUnimplementedVerbCompile);
  for (const SetRow& r : kSets) {
    // Compares contents, so DATE, which has other clause words, is written as SET DATE with dots.
    const bool on_off = r.clauses == kOnOff;
    const std::string_view plain_tail = on_off ? "ON/OFF" : "...";
    switch (r.form) {
      case Form::kPlain:
        out.push_back({r.word, statement(r, plain_tail), r.clauses, r.code});
        break;
      case Form::kPeekTo:  // the form without TO is always ON or OFF
        // The tail is fixed because COLOR has no clause words, and plain_tail would give dots for
        // it.
        out.push_back({r.word, statement(r, "ON/OFF"), r.clauses, r.code});
        out.push_back({r.word, statement(r, "TO ..."), r.to_clauses, r.to_code});
        break;
      case Form::kRequiresTo:
        out.push_back({r.word, statement(r, "TO ..."), r.clauses, r.code});
        break;
      case Form::kUnimplemented:
        // Code 0 goes together with a nonzero refusal; readers tell refused forms apart by the
        // code.
        out.push_back({r.word, statement(r, ""), {}, 0, k1015});
        break;
      case Form::kUnimplementedTo:
      case Form::kToOr1014:
        // For kToOr1014 only the form with TO is listed, the one that gives 1015.
        out.push_back({r.word, statement(r, "TO ..."), {}, 0, k1015});
        break;
      case Form::kUpdate:
        out.push_back({r.word, statement(r, "BELL ON/OFF/ROLLBACK"), r.clauses, r.code});
        break;
      case Form::kDisplay:
        out.push_back({r.word, statement(r, "RULES TO ..."), r.clauses, r.code});
        break;
      case Form::kDivide:
        out.push_back({r.word, statement(r, "BY ZERO TO ..."), r.clauses, r.code});
        break;
      case Form::kFilter:
        out.push_back({r.word, statement(r, "TO [condition]"), {}, r.code});
        // This code is not in the row but named directly in RecognizeSet, so the entry must be
        // added by hand or the verb would have no form.
        out.push_back(
            {r.word, statement(r, "TO FILE file"), {}, V(VerbCode::kSetFilterToFile)});
        break;
      case Form::kRelation:
        out.push_back({r.word, statement(r, "TO key INTO alias [ADDITIVE]"), r.clauses, r.code});
        break;
    }
  }
  return out;
}

}  // namespace compiler
