// The command compiler: recognises the verb of a statement (or an
// assignment), tells the scanner per verb which words are clause words and
// which operands are literal text, and compiles the rest of the statement
// as a flat list of operand expressions. Clause grammar is the runtime's.
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/word_match.h"
#include "format/verb_codes.h"

namespace compiler {
namespace {

using format::VerbCode;

// Compiles one statement at a time into a verb code and a list of operand references.
// CompileStatement clears the per-statement state and takes either the command left over from an
// ON line or a newly read statement; CompileCurrentStatement then runs the body and builds a
// normal or an error record. The body first calls RecognizeVerb, which finds the verb in a table,
// consumes any second word and sets members telling the scanner about clause words and literal
// text. Only then are the operands compiled in a loop, because the scanner depends on those
// members.
constexpr std::uint16_t V(VerbCode v) { return static_cast<std::uint16_t>(v); }

// Clause lists are single strings of blank-separated words, shared by the verbs that take the same
// scope words.
constexpr std::string_view kScopeClauses = "FOR WHILE RECORD NEXT REST ALL";
constexpr std::string_view kToScope = "TO FOR WHILE RECORD NEXT REST ALL";
constexpr std::string_view kAtClauses =
    "SAY PICTURE GET RANGE FUNCTION CLEAR TO DOUBLE READONLY EDIT SHARED NOEDIT NOENHANCE";

// kPlain, kPlainRest and kUnimplemented need nothing beyond the row itself. The other kinds have
// their own branch in RecognizeVerb, mostly because the next word changes the verb code or must be
// present.
enum class Kind {
  kSet,
  kDo,
  kPlain,
  kPlainRest,
  kUnimplemented,
  kAppend,
  kClear,
  kClose,
  kCopy,
  kCreate,
  kDelete,
  kDisplay,
  kList,
  kIndex,
  kNeedsWord,
  kModify,
  kOn,
  kPrivate,
  kRelease,
  kReturn,
  kRestore,
  kSave,
  kUpdate,
  kDoskav
};

// Code 0 stands for a verb that is refused or whose code depends on the word after it.
struct VerbRow {
  std::string_view word;
  int minimum;
  std::uint16_t code;
  Kind kind;
  // The clause keyword list; for kNeedsWord the second word that must follow.
  std::string_view clauses = {};
  // 1 literal operands, 2 literal after a clause word, 3 literal operand 1,
  // 4 literal operand 2.
  int literal = 0;
};

// Searched in this order; the first match wins.
constexpr VerbRow kVerbs[] = {
    {"SET", 3, 0, Kind::kSet},
    {"DO", 2, V(VerbCode::kDo), Kind::kDo},
    {"CASE", 4, V(VerbCode::kCase), Kind::kPlain},
    {"OTHERWISE", 4, V(VerbCode::kOtherwise), Kind::kPlainRest},
    {"ENDCASE", 4, V(VerbCode::kEndCase), Kind::kPlainRest},
    {"ENDDO", 4, V(VerbCode::kEndDo), Kind::kPlainRest},
    {"ELSE", 4, V(VerbCode::kElse), Kind::kPlainRest},
    {"ENDIF", 4, V(VerbCode::kEndIf), Kind::kPlainRest},
    {"ACCEPT", 4, V(VerbCode::kAccept), Kind::kPlain, "TO"},
    {"APPEND", 4, 0, Kind::kAppend},
    {"ASSIST", 4, 0, Kind::kUnimplemented},
    {"AVERAGE", 4, V(VerbCode::kAverage), Kind::kPlain, kToScope},
    {"BROWSE", 4, 0, Kind::kUnimplemented},
    {"CALL", 4, 0, Kind::kUnimplemented},
    {"CANCEL", 4, V(VerbCode::kQuit), Kind::kPlainRest},
    {"QUIT", 4, V(VerbCode::kQuit), Kind::kPlainRest},
    {"CLEAR", 4, V(VerbCode::kClear), Kind::kClear},
    {"CLOSE", 4, 0, Kind::kClose},
    {"CONTINUE", 4, V(VerbCode::kContinue), Kind::kPlainRest},
    {"COPY", 4, 0, Kind::kCopy},
    {"COUNT", 4, V(VerbCode::kCount), Kind::kPlain, kToScope},
    {"CREATE", 4, V(VerbCode::kCreate), Kind::kCreate},
    {"DELETE", 4, V(VerbCode::kDelete), Kind::kDelete},
    {"DIR", 3, V(VerbCode::kDir), Kind::kPlain, {}, 1},
    {"DISPLAY", 4, V(VerbCode::kDisplay), Kind::kDisplay},
    {"EDIT", 4, 0, Kind::kUnimplemented},
    {"CHANGE", 4, 0, Kind::kUnimplemented},
    {"EJECT", 4, V(VerbCode::kEject), Kind::kPlainRest},
    {"ERASE", 4, V(VerbCode::kErase), Kind::kPlain, {}, 1},
    {"EXIT", 4, V(VerbCode::kExit), Kind::kPlainRest},
    {"GOTO", 2, V(VerbCode::kGo), Kind::kPlain, "BOTTOM TOP"},
    {"EXPORT", 4, 0, Kind::kUnimplemented},
    {"FIND", 4, V(VerbCode::kFind), Kind::kPlain, {}, 1},
    {"HELP", 4, 0, Kind::kUnimplemented},
    {"IF", 2, V(VerbCode::kIf), Kind::kPlain},
    {"IMPORT", 4, 0, Kind::kUnimplemented},
    {"INDEX", 4, V(VerbCode::kIndexOn), Kind::kIndex, "TO UNIQUE", 2},
    {"INPUT", 4, V(VerbCode::kInput), Kind::kPlain, "TO"},
    {"INSERT", 4, 0, Kind::kUnimplemented},
    {"JOIN", 4, V(VerbCode::kJoinWith), Kind::kNeedsWord, "WITH"},
    {"LABEL", 4, V(VerbCode::kLabelForm), Kind::kNeedsWord, "FORM"},
    {"LIST", 4, V(VerbCode::kList), Kind::kList},
    {"LOAD", 4, 0, Kind::kUnimplemented},
    {"LOCATE", 4, V(VerbCode::kLocate), Kind::kPlain, kScopeClauses},
    {"LOGOUT", 4, 0, Kind::kUnimplemented},
    {"LOOP", 4, V(VerbCode::kLoop), Kind::kPlainRest},
    {"MODIFY", 4, 0, Kind::kModify},
    {"ON", 2, 0, Kind::kOn},
    {"PACK", 4, 0, Kind::kUnimplemented},
    {"PARAMETERS", 4, V(VerbCode::kParameters), Kind::kPlain},
    {"PRIVATE", 4, V(VerbCode::kPrivate), Kind::kPrivate},
    {"DECLARE", 4, V(VerbCode::kDeclare), Kind::kPlain},
    {"PROCEDURE", 4, V(VerbCode::kProcedure), Kind::kPlain},
    {"PUBLIC", 4, V(VerbCode::kPublic), Kind::kPlain},
    {"READ", 4, V(VerbCode::kRead), Kind::kPlain, "SAVE NOEDIT NOENHANCED SHARED FKEY SELECT"},
    {"RECALL", 4, V(VerbCode::kRecall), Kind::kPlain, kScopeClauses},
    {"REINDEX", 4, 0, Kind::kUnimplemented},
    {"RELEASE", 4, V(VerbCode::kRelease), Kind::kRelease},
    {"RENAME", 4, V(VerbCode::kRename), Kind::kPlain, "TO", 1},
    {"REPLACE", 4, V(VerbCode::kReplace), Kind::kPlain, "WITH FOR WHILE RECORD NEXT REST ALL"},
    {"REPORT", 4, V(VerbCode::kReportForm), Kind::kNeedsWord, "FORM"},
    {"RESTORE", 4, V(VerbCode::kRestoreFrom), Kind::kRestore},
    {"RESUME", 4, 0, Kind::kUnimplemented},
    {"RETRY", 4, V(VerbCode::kRetry), Kind::kPlainRest},
    {"RETURN", 4, V(VerbCode::kReturn), Kind::kReturn},
    {"RUN", 3, V(VerbCode::kRun), Kind::kPlain},
    {"SAVE", 4, V(VerbCode::kSaveTo), Kind::kSave},
    {"SEEK", 4, V(VerbCode::kSeek), Kind::kPlain},
    {"SELECT", 4, V(VerbCode::kSelect), Kind::kPlain, {}, 1},
    {"SKIP", 4, V(VerbCode::kSkip), Kind::kPlain},
    {"SORT", 4, 0, Kind::kUnimplemented},
    {"STORE", 4, V(VerbCode::kStore), Kind::kPlain, "TO"},
    {"SUM", 3, V(VerbCode::kSum), Kind::kPlain, kToScope},
    {"SUSPEND", 4, 0, Kind::kUnimplemented},
    {"TEXT", 4, V(VerbCode::kText), Kind::kPlain},
    {"TOTAL", 4, V(VerbCode::kTotal), Kind::kPlain, "FIELDS TO ON FOR WHILE RECORD NEXT REST ALL",
     2},
    {"TYPE", 4, V(VerbCode::kType), Kind::kPlain, "TO PRINT", 3},
    {"UNLOCK", 4, V(VerbCode::kUnlock), Kind::kPlain, "ALL"},
    {"UPDATE", 4, V(VerbCode::kUpdateOn), Kind::kUpdate},
    {"USE", 3, V(VerbCode::kUse), Kind::kPlain, "ALIAS INDEX MAILBOX JOURNAL EXCLUSIVE READONLY",
     1},
    {"WAIT", 4, V(VerbCode::kWait), Kind::kPlain, "TO"},
    {"ZAP", 3, V(VerbCode::kZap), Kind::kPlainRest},
    {"HALT", 4, V(VerbCode::kHalt), Kind::kPlain},
    {"DOSKAV", 4, V(VerbCode::kDoskavType), Kind::kDoskav},
    {"FOPEN", 4, V(VerbCode::kFopen), Kind::kPlain, {}, 4},
    {"FCREATE", 4, V(VerbCode::kFcreate), Kind::kPlain, {}, 4},
    {"FCLOSE", 4, V(VerbCode::kFclose), Kind::kPlain},
    {"FSEEK", 4, V(VerbCode::kFseek), Kind::kPlain},
    {"FBREAD", 4, V(VerbCode::kFbread), Kind::kPlain},
    {"FBWRITE", 4, V(VerbCode::kFbwrite), Kind::kPlain},
    {"FLREAD", 4, V(VerbCode::kFlread), Kind::kPlain},
    {"FLWRITE", 4, V(VerbCode::kFlwrite), Kind::kPlain},
    {"FLFIND", 4, V(VerbCode::kFlfind), Kind::kPlain},
};

// The release check is a plain range test, so the file verbs must keep consecutive codes and no
// other verb may take a code between these two.
constexpr std::uint16_t kFirstFileVerb = 268;  // FOPEN ... FLFIND are newer than release 1.1
constexpr std::uint16_t kLastFileVerb = 276;

}  // namespace

// Looks at the word at pos without moving the caller's position. A scan error, the end of the
// statement and a bare delimiter all count as no word. The token passed in is overwritten either
// way.
bool Compiler::Peek(int pos, Token& t) {
  ScanToken(pos, kClauseSet, t);
  return t.status == 0 && t.len > 0;
}

// recognize_verb: the verb code, the position after the verb (and its
// second word) and the terminator there. A verb code of 0 comes with an error.
Status Compiler::RecognizeVerb(std::uint16_t& verb, int& pos, char& term) {
  verb = 0;
  // These members are not cleared by ResetStatementState, so values from the previous statement
  // would otherwise carry over into this one.
  clause_list_ = {};
  is_get_ = follows_get_ = false;
  operand_count_ = 0;
  Token& t = token_;
  // The first word is scanned with kCommandSet, while later words use kClauseSet.
  ScanToken(0, kCommandSet, t);
  if (t.status != 0) return Status::FromRaw(static_cast<std::uint16_t>(t.status));
  pos = t.next;
  term = t.term;
  // An empty token means the statement opens with a delimiter, which may itself be the verb.
  if (t.len == 0) {
    const char c = t.term;
    int p = t.next;
    if (c == '?') {
      verb = V(VerbCode::kPrint);
      // A second question mark directly after the first selects the same-line print and is
      // skipped, so it does not become part of the operand.
      if (stmt_[static_cast<std::size_t>(p)] == '?') {
        verb = V(VerbCode::kPrintSameLine);
        ++p;
      }
    } else if (c == '@') {
      verb = V(VerbCode::kAtSayGet);
      clause_list_ = kAtClauses;
    } else if (c == '!') {
      return ErrorCode::kUnimplementedVerbCompile;
    } else {
      return ErrorCode::kUnknownVerb;
    }
    while (p < stmt_len_ && stmt_[static_cast<std::size_t>(p)] == ' ') ++p;
    // The next character is put into the form a scan would have left: 0 at the end, the delimiter
    // itself with pos one past it, or a blank with pos on the first character of the operand.
    // CompileStatementBody relies on this when it decides whether to step back.
    const char n = stmt_[static_cast<std::size_t>(p)];
    if (p >= stmt_len_) {
      term = 0;
    } else if (kCommandSet.contains(n)) {
      term = n;
      ++p;
    } else {
      term = ' ';
    }
    pos = p;
    return {};
  }
  const VerbRow* row = nullptr;
  // A name followed directly by an equals sign or a bracket is an assignment target even if it
  // spells a verb: STORE=5 assigns to STORE and does not reach the table.
  if (t.term != '=' && t.term != '[') {
    // Only rows whose word starts with the token's first letter can match;
    // they are tried in table order.
    const char first = FoldUpper(t.view()[0]);
    for (const VerbRow& r : kVerbs) {
      if (r.word[0] != first) continue;
      if (WordMatches(t.view(), r.word, r.minimum)) {
        row = &r;
        break;
      }
    }
  }
  if (row == nullptr) {
    // Assignment: the target becomes the first operand, the value the second.
    int eq = -1;
    // The terminator lies just before next, so the equals sign is at next - 1.
    if (t.term == '=') {
      eq = t.next - 1;
    } else if (t.term == '[') {
      // An array element has its equals sign further on. In A[2]=7 the bracket is at 1, the search
      // starts at 2 and stops at 4.
      for (int i = t.next; i < stmt_len_; ++i) {
        if (stmt_[static_cast<std::size_t>(i)] == '=') {
          eq = i;
          break;
        }
      }
    }
    // Neither a verb from the table nor an assignment.
    if (eq < 0) return ErrorCode::kUnknownVerb;
    // Left in place, the equals sign would read as a comparison and join both sides into one
    // expression. The bar splits them into two operands, and assign_at_ keeps the position of the
    // change.
    stmt_[static_cast<std::size_t>(eq)] = '|';
    assign_at_ = eq;
    verb = V(VerbCode::kAssign);
    operand_count_ = 0;
    // Compilation restarts at the beginning so that the target is operand one. The blank
    // terminator keeps the caller from stepping back before position 0.
    pos = 0;
    term = ' ';
    return {};
  }
  // The place right after the verb is kept because consume moves pos and term, while each
  // alternative second word must be tried from the same spot.
  const int after_pos = pos;
  const char after_term = term;
  // The same object as t, so the verb's token is gone after the first peek.
  Token& w = token_;
  // Accepts the word scanned last. It must run before another peek, which would replace next and
  // term.
  auto consume = [&] {
    pos = w.next;
    term = w.term;
  };
  // Each kind sets filename_term_; kind 2 adds the clause flag, and kinds 3 and 4 pick the one
  // operand that is literal.
  auto literal = [this](int kind) {
    filename_term_ = 44;
    if (kind == 2) filename_clause_ = true;
    if (kind == 3) filename_operand_ = 1;
    if (kind == 4) filename_operand_ = 2;
  };
  // Scans from after_pos on each call, so a chain of these tests alternatives for one word, not a
  // sequence of words.
  auto peek_is = [&](std::string_view word, int minimum) {
    return Peek(after_pos, w) && WordMatches(w.view(), word, minimum);
  };
  bool rest = false;  // set after the peeks: a set flag hides the rest from the scanner
  // The row gives the defaults; branches below replace the clause list when the second word calls
  // for another.
  clause_list_ = row->clauses;
  if (row->literal != 0) literal(row->literal);
  switch (row->kind) {
    case Kind::kSet:
      // Returns directly, so nothing after the switch applies to SET.
      return RecognizeSet(verb, pos, term);
    case Kind::kPlain:
      verb = row->code;
      break;
    case Kind::kPlainRest:
      verb = row->code;
      // Text after such a verb is ignored rather than refused: ENDIF followed by a remark compiles
      // with no operands.
      rest = true;
      break;
    case Kind::kUnimplemented:
      return ErrorCode::kUnimplementedVerbCompile;
    case Kind::kDo:
      if (peek_is("CASE", 4)) {
        consume();
        verb = V(VerbCode::kDoCase);
        rest = true;
      } else if (peek_is("WHILE", 4)) {
        consume();
        verb = V(VerbCode::kDoWhile);
      } else {
        // No second word was consumed, so pos still stands before the procedure name, which
        // becomes the first operand.
        verb = row->code;
        clause_list_ = "WITH";
      }
      break;
    case Kind::kAppend:
      if (peek_is("BLANK", 4)) {
        consume();
        verb = V(VerbCode::kAppendBlank);
        rest = true;
      } else if (peek_is("FROM", 4)) {
        consume();
        verb = V(VerbCode::kAppendFrom);
        clause_list_ = "TYPE DELIMITED WITH FOR WHILE RECORD NEXT REST ALL SDF";
        literal(2);
        // FROM is consumed here, so the scanner will not meet it as a clause word ahead of the
        // file name; this flag marks the name that comes next instead.
        filename_follows_ = true;
      } else {
        return ErrorCode::kInvalidVerbSyntax;
      }
      break;
    case Kind::kClear:
      rest = true;
      verb = V(VerbCode::kClear);
      if (Peek(after_pos, w)) {
        if (WordMatches(w.view(), "FIELDS", 4)) return ErrorCode::kUnimplementedVerbCompile;
        // The second word is only tested, not consumed, since the rest is skipped anyway. A word
        // that matches none of these leaves the plain CLEAR code.
        if (WordMatches(w.view(), "GETS", 4)) verb = V(VerbCode::kClearGets);
        if (WordMatches(w.view(), "MEMORY", 4)) verb = V(VerbCode::kClearMemory);
        if (WordMatches(w.view(), "TYPEAHEAD", 4)) verb = V(VerbCode::kClearTypeahead);
        // Three letters are the whole word, so the usual minimum of four would not fit.
        if (WordMatches(w.view(), "ALL", 3)) verb = V(VerbCode::kClearAll);
      }
      break;
    case Kind::kClose: {
      rest = true;
      static constexpr struct {
        std::string_view word;
        int minimum;
        VerbCode code;
      } kCloses[] = {
          {"DATABASES", 4, VerbCode::kCloseDatabases}, {"INDEX", 4, VerbCode::kCloseIndex},
          {"FORMAT", 4, VerbCode::kCloseFormat},       {"PROCEDURE", 4, VerbCode::kCloseProcedure},
          {"ALTERNATE", 4, VerbCode::kCloseAlternate}, {"ALL", 3, VerbCode::kCloseAll}};
      if (Peek(after_pos, w)) {
        for (const auto& c : kCloses) {
          if (WordMatches(w.view(), c.word, c.minimum)) {
            verb = V(c.code);
            break;
          }
        }
      }
      // Unlike CLEAR, CLOSE has no plain form: a missing or unknown word is a syntax error.
      if (verb == 0) return ErrorCode::kInvalidVerbSyntax;
      break;
    }
    case Kind::kCopy:
      if (peek_is("FILE", 4)) {
        consume();
        verb = V(VerbCode::kCopyFile);
        literal(1);
        clause_list_ = "TO";
      } else if (peek_is("STRUCTURE", 4)) {
        // COPY STRUCTURE TO leaves its TO in place as a clause word. In COPY TO with STRUCTURE
        // later on, the branch below runs and STRUCTURE is itself the clause word.
        consume();
        verb = V(VerbCode::kCopyStructure);
        literal(2);
        clause_list_ = "TO FIELDS";
      } else if (peek_is("TO", 2)) {
        consume();
        verb = V(VerbCode::kCopyTo);
        literal(2);
        filename_follows_ = true;
        clause_list_ =
            "STRUCTURE EXTENDED FIELDS TYPE DELIMITED WITH FOR WHILE RECORD NEXT REST ALL SDF";
      } else {
        return ErrorCode::kInvalidVerbSyntax;
      }
      break;
    case Kind::kCreate:
      // These words are refused before the operand is treated as a file name, so CREATE VIEW gives
      // 1015 and does not name a file VIEW.
      if (Peek(after_pos, w) &&
          (WordMatches(w.view(), "LABEL", 4) || WordMatches(w.view(), "QUERY", 4) ||
           WordMatches(w.view(), "REPORT", 4) || WordMatches(w.view(), "SCREEN", 4) ||
           WordMatches(w.view(), "VIEW", 4))) {
        return ErrorCode::kUnimplementedVerbCompile;
      }
      verb = row->code;
      literal(1);
      clause_list_ = "FROM";
      break;
    case Kind::kDelete:
      if (peek_is("FILE", 4)) {
        consume();
        // DELETE FILE shares the code of ERASE; only the form without FILE takes the scope
        // clauses.
        verb = V(VerbCode::kErase);
        literal(1);
      } else {
        verb = row->code;
        clause_list_ = kScopeClauses;
      }
      break;
    case Kind::kDisplay:
    case Kind::kList:
      // USERS is refused after DISPLAY only; after LIST it is compiled as an ordinary operand.
      if (Peek(after_pos, w) &&
          (WordMatches(w.view(), "HISTORY", 4) || WordMatches(w.view(), "MEMORY", 4) ||
           WordMatches(w.view(), "STATUS", 4) || WordMatches(w.view(), "STRUCTURE", 4) ||
           (row->kind == Kind::kDisplay && WordMatches(w.view(), "USERS", 4)))) {
        return ErrorCode::kUnimplementedVerbCompile;
      }
      verb = row->code;
      break;
    case Kind::kIndex:
      verb = row->code;
      if (peek_is("ON", 2)) consume();
      // Taken after ON has been consumed so that the capture begins at the key expression. If ON
      // is absent, the key is taken to start right after INDEX.
      capture_start_ = pos;
      break;
    case Kind::kNeedsWord:
      // For this kind the clauses field holds the required word, not a clause list.
      if (!peek_is(row->clauses, 4)) return ErrorCode::kInvalidVerbSyntax;
      consume();
      // Cleared so that the scanner does not treat the word just consumed as a clause word among
      // the operands.
      clause_list_ = {};
      verb = row->code;
      break;
    case Kind::kModify:
      // MODIFY gives no verb code at all: known objects get 1015, anything else 1014.
      if (Peek(after_pos, w) &&
          (WordMatches(w.view(), "COMMAND", 4) || WordMatches(w.view(), "LABEL", 4) ||
           WordMatches(w.view(), "QUERY", 4) || WordMatches(w.view(), "REPORT", 4) ||
           WordMatches(w.view(), "SCREEN", 4) || WordMatches(w.view(), "STRUCTURE", 4) ||
           WordMatches(w.view(), "VIEW", 4))) {
        return ErrorCode::kUnimplementedVerbCompile;
      }
      return ErrorCode::kInvalidVerbSyntax;
    case Kind::kOn: {
      // The command carried by an ON line may not be another ON. In ON ERROR ON ESCAPE QUIT the
      // first part compiles, and the second is refused when its turn comes.
      if (on_command_) return ErrorCode::kNestedOnIllegal;
      static constexpr struct {
        std::string_view word;
        int minimum;
        VerbCode code;
      } kOns[] = {{"KEY", 3, VerbCode::kOnKey},
                  {"ESCAPE", 4, VerbCode::kOnEscape},
                  {"ERROR", 4, VerbCode::kOnError},
                  {"DISCONNECT", 4, VerbCode::kOnDisconnect},
                  {"NEWMAIL", 4, VerbCode::kOnNewmail}};
      if (Peek(after_pos, w)) {
        for (const auto& c : kOns) {
          if (WordMatches(w.view(), c.word, c.minimum)) {
            verb = V(c.code);
            break;
          }
        }
      }
      // Checked before any pending command is noted, so a bad event word leaves nothing behind for
      // the next call.
      if (verb == 0) return ErrorCode::kInvalidVerbSyntax;
      consume();
      // The command carried by the line is compiled as the next statement.
      for (int i = scan_pos_; i < stmt_len_; ++i) {
        // Only a nonblank character counts as a carried command; an ON line that ends after the
        // event word sets nothing pending. For ON ERROR DO FIX this call gives the ON verb, and
        // the next CompileStatement compiles DO FIX.
        if (stmt_[static_cast<std::size_t>(i)] != ' ') {
          pending_on_ = scan_pos_;
          inside_on_ = true;
          break;
        }
      }
      // Without this the carried command would also be compiled here as an operand.
      rest = true;
      break;
    }
    case Kind::kPrivate:
    case Kind::kRelease: {
      const bool priv = row->kind == Kind::kPrivate;
      verb = row->code;
      if (peek_is("ALL", 3)) {
        // Saved because the next peek overwrites the token that holds the end of ALL.
        const int all_next = w.next;
        const char all_term = w.term;
        // With nothing after it, ALL is part of the verb and is stepped over. If another word
        // follows that is neither LIKE nor EXCEPT, the plain code is kept and pos stays before
        // ALL, which is then compiled as an operand.
        if (!Peek(all_next, w)) {
          pos = all_next;
          term = all_term;
          verb = V(priv ? VerbCode::kPrivateAll : VerbCode::kReleaseAll);
        } else if (WordMatches(w.view(), "LIKE", 4)) {
          consume();
          // The pattern after LIKE is literal text, not an expression to evaluate.
          verb = V(priv ? VerbCode::kPrivateAllLike : VerbCode::kReleaseAllLike);
          literal(1);
        } else if (WordMatches(w.view(), "EXCEPT", 4)) {
          consume();
          verb = V(priv ? VerbCode::kPrivateAllExcept : VerbCode::kReleaseAllExcept);
          literal(1);
        }
      }
      break;
    }
    case Kind::kReturn:
      rest = true;
      verb = row->code;
      if (peek_is("TO", 2)) {
        const int to_next = w.next;
        // TO is accepted only together with MASTER. The first peek has already replaced the token,
        // so the second must start from the saved position.
        if (Peek(to_next, w) && WordMatches(w.view(), "MASTER", 4)) {
          verb = V(VerbCode::kReturnToMaster);
        } else {
          // The row's code was stored above and has to be withdrawn, since an error goes with a
          // verb code of 0.
          verb = 0;
          return ErrorCode::kInvalidVerbSyntax;
        }
      }
      break;
    case Kind::kRestore:
      if (!peek_is("FROM", 4)) return ErrorCode::kInvalidVerbSyntax;
      consume();
      verb = row->code;
      literal(1);
      clause_list_ = "ADDITIVE";
      break;
    case Kind::kSave:
      if (!peek_is("TO", 2)) return ErrorCode::kInvalidVerbSyntax;
      // The file name starts right after TO and is literal; ALL, LIKE and EXCEPT stay behind as
      // clause words.
      consume();
      verb = row->code;
      literal(1);
      clause_list_ = "ALL LIKE EXCEPT";
      break;
    case Kind::kUpdate:
      if (!peek_is("ON", 2)) return ErrorCode::kInvalidVerbSyntax;
      consume();
      verb = row->code;
      clause_list_ = "FROM REPLACE WITH RANDOM";
      break;
    case Kind::kDoskav:
      if (!peek_is("TYPE", 4)) return ErrorCode::kInvalidVerbSyntax;
      consume();
      verb = row->code;
      clause_list_ = "OPTDATA NOCLEAR";
      break;
  }
  if (rest) skip_rest_ = true;
  if (verb == 0) {
    pos = after_pos;
    term = after_term;
  }
  // Tested after the switch, once the code is final. With the release 1.1 option FOPEN, code 268,
  // is recognised and then refused.
  if (opt_.rel11 && verb >= kFirstFileVerb && verb <= kLastFileVerb) {
    verb = 0;
    return ErrorCode::kNotAllowedRel11;
  }
  return {};
}

// Runs before each statement, including one carried by an ON line. It leaves pending_on_ alone,
// because CompileStatement still has to look at it afterwards.
void Compiler::ResetStatementState() {
  rec_len_ = 0;
  local_len_ = 0;
  local_[0] = local_[1] = 0;
  pool_used_ = 0;
  func_count_ = 0;
  op_count_ = 0;
  nesting_ = 0;
  filename_term_ = 0;
  filename_operand_ = 0;
  filename_clause_ = false;
  filename_follows_ = false;
  // Zero means no capture. That works because a capture starts after the verb and so cannot be at
  // position 0.
  capture_start_ = capture_end_ = 0;
  cmd_count_ = 0;
  verb_ = 0;
  // Here 0 would be a possible index, so -1 stands for no assignment.
  assign_at_ = -1;
  // The lengths above already empty these buffers; the bytes are zeroed only for dumps, so that
  // leftovers from an earlier statement do not show.
  if (opt_.dump) {
    local_.fill(0);
    pool_.fill(0);
  }
}

Status Compiler::CompileStatement() {
  ResetStatementState();
  on_command_ = false;
  if (pending_on_ >= 0) {
    // The ON part is blanked rather than cut off, so the command keeps its positions and stmt_len_
    // stays right. The scan from 0 then finds the carried verb first.
    std::memset(stmt_.data(), ' ', static_cast<std::size_t>(pending_on_));
    // Cleared before compiling, so the command is taken once even if it fails.
    pending_on_ = -1;
    on_command_ = true;
  } else {
    // The end of input returns before CompileCurrentStatement and therefore builds no error
    // record.
    if (ReadStatement(source_, false) == 0) return ErrorCode::kEndOfFile;
    // Not updated for a carried command, which keeps the value of the whole ON line.
    source_len_byte_ = stmt_len_ + 1;
  }
  return CompileCurrentStatement();
}

// Both kinds of failure, in compiling and in building the record, end in an error record, and the
// caller still gets the original status.
Status Compiler::CompileCurrentStatement() {
  Status s = CompileStatementBody();
  if (!s.ok()) {
    BuildErrorRecord(s);
    return s;
  }
  s = BuildRecord();
  if (!s.ok()) BuildErrorRecord(s);
  return s;
}

Status Compiler::CompileStatementBody() {
  // Must precede RecognizeVerb: a flag left set by the previous statement would hide the second
  // word from its peeks.
  skip_rest_ = false;
  std::uint16_t verb = 0;
  int pos = 0;
  char term = 0;
  Status s = RecognizeVerb(verb, pos, term);
  // Traced before the status is tested, so failed verbs appear in the dump too.
  if (opt_.dump) DumpTrace(verb, term, s, pos);
  if (!s.ok()) return s;
  if (verb == 0) return ErrorCode::kUnknownVerb;
  verb_ = verb;
  operand_count_ = 0;
  // A terminator of 0 keeps the loop below from running, so the verb gets no operands.
  if (skip_rest_) term = 0;
  // A terminator other than a blank belongs to the operand. In IF(A) the parenthesis at 2 ended
  // the verb and pos is 3; going back to 2 lets the expression start with it.
  if (term != ' ' && term != 0) pos -= 1;
  while (term != 0) {
    operand_start_ = true;
    if (opt_.dump) {
      out_.ConsoleF("(doinst-exp) %s[%x]\n", stmt_.data() + pos, static_cast<unsigned char>(term));
    }
    ElementList list;
    int end = 0;
    s = CompileExpression(pos, list, end);
    if (opt_.dump) {
      std::array<std::uint8_t, 2 + 2 * kMaxElements> expl{};
      // Laid out as a two-byte count followed by two bytes per element, low byte first: an element
      // 0x0123 is written as 23 01. After a failed compile only the count is filled in.
      expl[0] = static_cast<std::uint8_t>(list.count);
      for (int i = 0; i < list.count && s.ok(); ++i) {
        expl[static_cast<std::size_t>(2 + 2 * i)] =
            static_cast<std::uint8_t>(list.e[static_cast<std::size_t>(i)]);
        expl[static_cast<std::size_t>(3 + 2 * i)] =
            static_cast<std::uint8_t>(list.e[static_cast<std::size_t>(i)] >> 8);
      }
      HexDump("expl", expl);
    }
    if (!s.ok()) return s;
    // The character where the expression stopped decides whether another operand follows; 0 ends
    // the loop.
    term = stmt_[static_cast<std::size_t>(end)];
    // Steps over the separator, but not past the end of the statement.
    pos = end < stmt_len_ ? end + 1 : end;
    // An operand that compiled to nothing is an error rather than being skipped, so later operands
    // cannot shift into its place.
    if (list.count == 0) return ErrorCode::kNullCommandExpression;
    // Tested before anything is stored, so cmd_count_ stays within kMaxOperands.
    if (cmd_count_ >= kMaxOperands) return ErrorCode::kTooManyCommandInputs;
    std::uint16_t ref = 0;
    s = StoreList(list, ref);
    if (!s.ok()) return s;
    cmd_refs_[static_cast<std::size_t>(cmd_count_++)] = ref;
    // Runs once, after the first operand of INDEX or SET RELATION. The end of the text is noted
    // and pos goes back to its start, so if the statement goes on, the same key is compiled again
    // as the second operand. The test for an end of 0 is what stops this from repeating forever.
    if (capture_start_ != 0 && capture_end_ == 0) {
      capture_end_ = end;
      pos = capture_start_;
    }
  }
  return {};
}

}  // namespace compiler
