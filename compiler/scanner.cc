// The scanner: joins physical lines into statements (comments,
// continuation, TEXT blocks) and cuts tokens off a statement. It never
// reports errors; an unterminated quote simply runs to the end of the
// statement and the expression compiler reports it.
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/function_catalogue.h"
#include "compiler/word_match.h"

namespace compiler {
namespace {

constexpr char kPrivateQuote = 0x01;  // TEXT lines: scan_token turns it into a double quote

// The word must be in upper case, since only the text is folded. This is a prefix test, so
// "texture" matches TEXT, and the zero byte at the end of a short text stops the comparison.
bool StartsFolded(const char* text, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (text[i] == '\0' || FoldUpper(text[i]) != word[i]) return false;
  }
  return true;
}

bool IsQuoteChar(char c) { return c == '\'' || c == '"' || c == '[' || c == kPrivateQuote; }
bool IsTfyn(char c) {
  c = FoldUpper(c);
  return c == 'T' || c == 'F' || c == 'Y' || c == 'N';
}

}  // namespace

// Text beyond kMaxStatement is cut. The zero fill supplies the end marks the scanner relies on,
// and source_len_byte_ counts the text plus its zero byte.
void Compiler::SetStatement(std::string_view text) {
  stmt_.fill(0);
  stmt_len_ = static_cast<int>(std::min<std::size_t>(text.size(), kMaxStatement));
  std::memcpy(stmt_.data(), text.data(), static_cast<std::size_t>(stmt_len_));
  source_len_byte_ = stmt_len_ + 1;
}

// read_statement: one logical statement into the statement buffer; returns
// its length, 0 at the end of the input. In control-file form TEXT and
// ENDTEXT are not recognised and nothing is counted or echoed.
int Compiler::ReadStatement(DosReader& reader, bool control) {
  std::array<char, kMaxLine + 1> line;
  int len = 0;
  for (;;) {
    int n = 0;
    // At the end of input a statement still waiting for its continuation is returned as far as it
    // got.
    if (!ReadPhysicalLine(reader, line, n)) break;
    if (!control) {
      // Comment, blank and TEXT lines count too, and a continued statement ends up with the number
      // of its last line.
      ++line_counter_;
      if (opt_.listing_to_console) out_.ConsoleF("[%4.d] %s\n", line_counter_, line.data());
      if (out_.listing_open()) out_.ListingF("[%4.d] %s\n", line_counter_, line.data());
    }
    int s = 0;
    if (opt_.star_at_not_comment && n >= 2 && line[0] == '*' && line[1] == '@') s = 2;
    int f = s;
    auto ch = [&line](int i) { return line[static_cast<std::size_t>(i)]; };
    while (f < n && ch(f) == ' ') ++f;
    // One leading blank is kept, so that joined lines stay apart: "USE x ;" and "   FOR y" give
    // "USE x  FOR y".
    const int from = f > s ? f - 1 : s;
    if (text_mode_ && !control) {
      if (StartsFolded(line.data() + f, "ENDTEXT")) {
        text_mode_ = false;
        continue;
      }
      len = 0;
      auto append = [this, &len](char c) { stmt_[static_cast<std::size_t>(len++)] = c; };
      append('?');
      // With this mark around the line, ordinary quotes inside it do not end the constant.
      append(kPrivateQuote);
      for (int i = 0; i < n && len < kMaxTextStatement; ++i) append(ch(i));
      append(kPrivateQuote);
      break;
    }
    if (!control && StartsFolded(line.data() + f, "TEXT")) {
      text_mode_ = true;
      continue;
    }
    if (f >= n || ch(f) == '*' || (ch(f) == '&' && ch(f + 1) == '&')) continue;
    if (StartsFolded(line.data() + f, "NOTE")) continue;
    // A trailing comment starts at the first "&&", quotes or not. What is
    // left always holds the first non-blank character.
    int end = n;
    const std::string_view rest(line.data() + from, static_cast<std::size_t>(n - from));
    const std::size_t amp = rest.find("&&");
    if (amp != std::string_view::npos) end = from + static_cast<int>(amp);
    if (end <= f) continue;
    if (line[static_cast<std::size_t>(end - 1)] == ' ') {
      int k = end - 1;
      while (k > from && line[static_cast<std::size_t>(k)] == ' ') --k;
      // Blanks after ";" are dropped so that the continuation test below sees it; otherwise one
      // trailing blank stays, so "x = 1   " becomes "x = 1 ".
      end = line[static_cast<std::size_t>(k)] == ';' ? k + 1 : k + 2;
    }
    const int take = std::min(end - from, kMaxStatement - len);
    std::memcpy(stmt_.data() + len, line.data() + from, static_cast<std::size_t>(take));
    len += take;
    const bool last_stored = take == end - from;
    if (ch(end - 1) == ';') {
      // A ";" that was cut off at kMaxStatement is not in the buffer, and stepping back would lose
      // a real character.
      if (last_stored) --len;
      continue;
    }
    break;
  }
  stmt_len_ = len;
  // The scanner looks up to two characters past the end.
  std::memset(stmt_.data() + len, 0, 4);
  return len;
}

// Being in the set is not enough for four characters: a sign may belong to an exponent, a period
// to a number or to .T., and "->" holds names together. The zero byte ends a token whatever the
// set.
bool Compiler::IsDelimiter(int at, const CharSet& set) const {
  const char c = stmt_[static_cast<std::size_t>(at)];
  if (c == '\0') return true;
  if (!set.contains(c)) return false;
  // Only these four have exceptions.
  if (c != '-' && c != '+' && c != '>' && c != '.') return true;
  const char n1 = stmt_[static_cast<std::size_t>(at) + 1];
  const char n2 = n1 != '\0' ? stmt_[static_cast<std::size_t>(at) + 2] : '\0';
  const char p1 = at > 0 ? stmt_[static_cast<std::size_t>(at) - 1] : '\0';
  if (c == '-' && n1 == '>') return false;
  if ((c == '-' || c == '+') && FoldUpper(p1) == 'E') {
    int k = at - 2;
    while (k >= 0 && IsDigit(stmt_[static_cast<std::size_t>(k)])) --k;
    // In "1E-5" only digits precede the E, so the sign stays in the number. In "NAME-5" the M
    // before the E is a letter, so the minus is a delimiter.
    if (k < 0 || !IsLetter(stmt_[static_cast<std::size_t>(k)])) return false;
  }
  if (c == '>' && p1 == '-') return false;
  if (c == '.') {
    const char* after = stmt_.data() + at + 1;
    // Must come before the digit test, or the period in "1.AND.x" would be taken for a decimal
    // point.
    if (StartsFolded(after, "OR.") || StartsFolded(after, "AND.") || StartsFolded(after, "NOT.")) {
      return true;
    }
    if (n2 == '.' && IsTfyn(n1)) return false;
    if (IsDigit(n1) || IsDigit(p1)) return false;
    // The closing period of a logical constant. In ".T..AND.x" this keeps the period at index 2 in
    // the token, and the one at index 3 ends it.
    if (at > 1 && stmt_[static_cast<std::size_t>(at) - 2] == '.' && IsTfyn(p1)) return false;
  }
  return true;
}

// The word at `pos`: characters up to a blank or an expression delimiter.
std::string_view Compiler::WordAt(int pos) const {
  int e = pos;
  while (e < stmt_len_ && stmt_[static_cast<std::size_t>(e)] != ' ' &&
         !kExpressionSet.contains(stmt_[static_cast<std::size_t>(e)])) {
    ++e;
  }
  return {stmt_.data() + pos, static_cast<std::size_t>(e - pos)};
}

bool Compiler::HasClosingQuote(int pos) const {
  const char q = stmt_[static_cast<std::size_t>(pos)];
  const char close = q == '[' ? ']' : q;
  for (int i = pos + 1; i < stmt_len_; ++i) {
    if (stmt_[static_cast<std::size_t>(i)] == close) return true;
  }
  return false;
}

// scan_token: one token from `pos` with the delimiter set `set`.
void Compiler::ScanToken(int pos, const CharSet& set, Token& t) {
  t.status = 0;
  t.len = 0;
  t.term = 0;
  // A null chars means that the token was built in text; a plain word points into the statement
  // buffer instead, and lasts only as long as that statement.
  t.chars = nullptr;
  // The length is kept in a local while copying and stored at the end.
  char* const text = t.text.data();
  int len = 0;
  auto put = [text, &len](char c) { text[len++] = c; };
  int p = skip_rest_ ? stmt_len_ : pos;
  while (p < stmt_len_ && stmt_[static_cast<std::size_t>(p)] == ' ') ++p;
  if (p >= stmt_len_) {
    t.status = static_cast<int>(ErrorCode::kEndOfLine);
    t.next = stmt_len_;
    t.text[0] = '\0';
    operand_start_ = false;
    scan_pos_ = t.next;
    return;
  }
  if (capture_start_ != 0 && capture_end_ != 0) {
    put('"');
    for (int k = p; k <= capture_end_ && k < stmt_len_; ++k)
      put(stmt_[static_cast<std::size_t>(k)]);
    put('"');
    t.len = len;
    text[len] = '\0';
    t.term = ' ';
    t.next = std::min(std::max(capture_end_ + 1, p), stmt_len_);
    capture_start_ = capture_end_ = 0;
    operand_start_ = false;
    scan_pos_ = t.next;
    return;
  }
  bool filename_mode = false;
  if (operand_start_) {
    ++operand_count_;
    if (follows_get_) follows_get_ = false;
    // follows_get_ holds for just the one operand after GET: GET sets is_get_, the next operand
    // turns that into follows_get_, and the one after it clears it.
    if (is_get_) {
      is_get_ = false;
      follows_get_ = true;
    } else if (FoldUpper(stmt_[static_cast<std::size_t>(p)]) == 'G' &&
               WordMatches(WordAt(p), "GET", 3)) {
      is_get_ = true;
    }
    const char c = stmt_[static_cast<std::size_t>(p)];
    // An operand that starts with a parenthesis or a complete quoted string is scanned as usual; a
    // quote without its partner may still be part of a file name.
    const bool closed = c == '(' || (IsQuoteChar(c) && HasClosingQuote(p));
    if (!closed && filename_term_ != 0) {
      if (!filename_clause_) {
        filename_mode = filename_operand_ == 0 || filename_operand_ == operand_count_;
      } else if (filename_follows_) {
        // In clause form only the operand after WITH, TO, FROM or INTO is a file name.
        filename_mode = true;
        filename_follows_ = false;
      } else {
        const std::string_view w = WordAt(p);
        if (WordMatches(w, "WITH", 4) || WordMatches(w, "TO", 2) || WordMatches(w, "FROM", 4) ||
            WordMatches(w, "INTO", 4)) {
          filename_follows_ = true;
        }
      }
    }
  }
  char close = 0;
  bool quoted = false;
  const char first = stmt_[static_cast<std::size_t>(p)];
  if (filename_mode) {
    put('"');
    close = filename_term_;
  } else if (IsQuoteChar(first)) {
    put(first == '[' || first == kPrivateQuote ? '"' : first);
    close = first == '[' ? ']' : first;
    quoted = true;
    ++p;
  }
  // Three copy loops: quoted text, file-name text and plain words. The
  // statement is followed by zero bytes, so a zero is its end.
  if (quoted) {
    for (;;) {
      const char c = stmt_[static_cast<std::size_t>(p)];
      if (p >= stmt_len_) {
        t.term = 0;
        break;
      }
      if (c == close) {
        put(close == ']' || close == kPrivateQuote ? '"' : c);
        ++p;
        if (IsDelimiter(p, set)) {
          t.term = stmt_[static_cast<std::size_t>(p)];
          if (p < stmt_len_) ++p;
        } else {
          // Text right after the closing quote makes the quote itself the terminator, so for
          // 'abc'def the next scan starts at d.
          t.term = c;
        }
        break;
      }
      put(c);
      ++p;
    }
  } else if (filename_mode) {
    for (;;) {
      if (p >= stmt_len_) {
        put('"');
        t.term = 0;
        break;
      }
      const char c = stmt_[static_cast<std::size_t>(p)];
      // A blank ends the name as well, unless filename_term_ is 13, which lets names contain
      // blanks.
      if (c == close || (c == ' ' && filename_term_ != 13)) {
        put('"');
        t.term = c;
        ++p;
        break;
      }
      put(c);
      ++p;
    }
  } else {
    const int start = p;
    bool macro = false;
    for (;;) {
      const char c = stmt_[static_cast<std::size_t>(p)];
      if (c != '\0' && c != '&' && c != '.' && !set.contains(c)) {  // the common case
        ++p;
        continue;
      }
      if (p >= stmt_len_) {
        t.term = 0;
        break;
      }
      if (c == '&') {
        // The first period after "&" belongs to the macro, so "&m.x+1" yields &m.x with the
        // terminator +.
        macro = true;
      } else if (macro && c == '.') {
        macro = false;
      } else if (IsDelimiter(p, set)) {
        t.term = c;
        break;
      }
      ++p;
    }
    t.chars = stmt_.data() + start;
    len = p - start;
    if (t.term != 0) ++p;  // past the terminator
  }
  t.len = len;
  if (t.chars == nullptr) text[len] = '\0';
  // A blank may only be spacing before the real terminator: "a , b" ends with a comma, while "amt
  // TO t" keeps the blank because T is no delimiter.
  if (t.term == ' ') {
    int q = p;
    while (q < stmt_len_ && stmt_[static_cast<std::size_t>(q)] == ' ') ++q;
    if (q >= stmt_len_) {
      t.term = 0;
      p = stmt_len_;
    } else if (!IsDelimiter(q, set)) {
      p = q;
    } else {
      const char c = stmt_[static_cast<std::size_t>(q)];
      if (c == '[' && opt_.no_blanks_before_bracket) {
        p = q;
      } else if (!clause_list_.empty() && MatchesAnyOf(t.view(), clause_list_, 4)) {
        p = q;
      } else if (c == '(' && !IsFunctionName(t.view())) {
        // "LEN (x)" takes "(" as its terminator because LEN is a function name; ABC in "ABC (x)"
        // is not, so "(" is left for the next token.
        p = q;
      } else {
        t.term = c;
        p = q + 1;
      }
    }
  }
  t.next = p;
  // The flag covers one token and must be set again for the next operand to be counted.
  operand_start_ = false;
  scan_pos_ = p;
}

}  // namespace compiler
