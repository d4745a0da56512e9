/*
 * Translates the text of an expression into a record's three sections: local glossary, function
 * list and operand list. Compiler walks the text once by recursive descent and emits operands and
 * operators in postfix order; constants and call slots go to the local glossary, and the argument
 * lists of calls go to a shared element pool. Write copies the collected parts into the caller's
 * buffer and is only meaningful after Compile has succeeded. An alias reference is different: it
 * is entered in the run's own glossary area while the text is still being read. ClassifyToken uses
 * the same scanning helpers to sort out a text that may be a single constant or name.
 */
#include "runtime/core/runtime_compiler.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "format/bytes.h"
#include "format/function_codes.h"
#include "format/operators.h"
#include "runtime/core/expression.h"
#include "runtime/core/function_table.h"
#include "runtime/core/glossary.h"
#include "runtime/core/memvars.h"
#include "runtime/core/run.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

// Limit of one list, either the operand list or one argument. It also keeps each element count
// within the single byte Write stores it in.
constexpr int kMaxListWords = 100;
// Counted over the whole text at two bytes an element, so all lists together may take 250 emitted
// elements.
constexpr int kMaxElementBytes = 500;
// A number takes 9 bytes here, so 33 of them (297 bytes) fit and a 34th is refused.
constexpr int kLocalBytes = 300;

// Plain ASCII ranges: the answer does not depend on the locale, and bytes above 0x7F are never
// part of a name.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// End and Peek move `at` past blanks, so after a Peek that found a character `at` stands on it and
// ++at consumes it. `at` never passes the end of the text, which the substr(at) calls rely on.
// Peek answers '\0' when the text is used up.
struct Scanner {
  std::string_view text;
  std::size_t at = 0;
  void Skip() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  bool End() {
    Skip();
    return at >= text.size();
  }
  char Peek() {
    Skip();
    return at < text.size() ? text[at] : '\0';
  }
};

// A number at the start of `s`: digits, an optional point and fraction, an
// optional exponent. Returns the characters used (0: none).
std::size_t ScanNumber(std::string_view s, double& value) {
  std::size_t i = 0;
  bool digits = false;
  while (i < s.size() && IsDigit(s[i])) {
    ++i;
    digits = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      ++i;
      digits = true;
    }
  }
  // A point without digits is no number, which leaves ".AND." and the like to the other scanners.
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    // The exponent counts only when a digit follows: "2E+3" uses 4 characters, while "5E" uses 1
    // and leaves the E in the text.
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  // strtod needs a zero-ended string, which a string_view does not promise. The copy also holds it
  // to the characters scanned above: of "0x10" it sees just "0".
  char buf[64];
  const std::size_t n = i < sizeof buf - 1 ? i : sizeof buf - 1;
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  value = std::strtod(buf, nullptr);
  return i;
}

// A logical constant .T. .Y. .F. .N. at the start of `s`.
bool ScanLogical(std::string_view s, bool& value) {
  // The second point must stand right after the letter, so ".NOT." is not mistaken for ".N.".
  if (s.size() < 3 || s[0] != '.' || s[2] != '.') return false;
  const char c = Upper(s[1]);
  if (c == 'T' || c == 'Y')
    value = true;
  else if (c == 'F' || c == 'N')
    value = false;
  else
    return false;
  return true;
}

struct List {
  std::array<std::uint16_t, kMaxListWords> w{};
  int n = 0;
  Status Add(std::uint16_t word) {
    if (n >= kMaxListWords) return codes::kRtElementOverflow;
    w[static_cast<std::size_t>(n++)] = word;
    return Status();
  }
};

// One function call or array element. Its arguments are filled in by Keep, and `args` is both the
// count so far and the index of the next one.
struct Call {
  std::uint16_t code = 0;
  std::uint16_t slot = 0;
  std::string_view signature;  // empty for the array forms
  int args = 0;
  std::array<std::uint8_t, 5> types{};  // argument types written, 0 = any
  std::array<int, 5> list_at{};         // word offsets into the element pool
  std::array<int, 5> list_n{};
};

// One object serves one text: the counts, the pool and the local glossary start empty and are not
// reset.
class Compiler {
 public:
  Compiler(Run& run, std::string_view text, CompileContext context)
      : run_(run), s_{text, 0}, context_(context) {}

  Status Compile(List& top) {
    if (s_.End()) return codes::kRtEmptyText;
    // 4 is the lowest operator class, so every binary operator is accepted at this level.
    Status st = Expression(top, 4);
    if (!st.ok()) return st;
    // Expression ends well only at the end of the text or before ')', ',' or ']'. No call or
    // parenthesis is open here, so a ')' has no partner, and "a,b" stops at the comma with
    // kRtTextLeft.
    if (!s_.End()) {
      const char c = s_.Peek();
      if (c == ')') return codes::kRtMissingOpen;
      return codes::kRtTextLeft;
    }
    return Status();
  }

  Status Write(const List& top, std::span<std::uint8_t> buffer, RecordView& view) {
    // Local glossary | function list | operand list.
    std::size_t fn_size = 1;
    for (int i = 0; i < calls_; ++i) {
      // Code (2), a zero byte, slot reference (2) and argument count (1); each argument adds a
      // type byte, a count byte and its elements. A call with two one-element arguments takes 6 +
      // 4 + 4 = 14 bytes.
      fn_size += 6;
      for (int a = 0; a < call_[static_cast<std::size_t>(i)].args; ++a)
        fn_size +=
            2 + 2u * static_cast<std::size_t>(
                         call_[static_cast<std::size_t>(i)].list_n[static_cast<std::size_t>(a)]);
    }
    const std::size_t op_size = 3 + 2u * static_cast<std::size_t>(top.n);
    const std::size_t total = static_cast<std::size_t>(local_n_) + fn_size + op_size;
    // Checked before the first store, so a buffer that is too small is left untouched. "1+2" needs
    // 18 bytes of constants, 1 for the empty function list and 3 + 6 for the operands: 28 in all.
    if (total > buffer.size()) return codes::kRtBufferTooSmall;
    std::uint8_t* p = buffer.data();
    std::memcpy(p, local_.data(), static_cast<std::size_t>(local_n_));
    std::uint8_t* f = p + local_n_;
    std::size_t at = 0;
    f[at++] = static_cast<std::uint8_t>(calls_);
    auto word = [&](std::uint8_t* base, std::size_t& i, std::uint16_t v) {
      // Low byte first, whatever the byte order of the host.
      base[i++] = static_cast<std::uint8_t>(v & 0xFF);
      base[i++] = static_cast<std::uint8_t>(v >> 8);
    };
    for (int i = 0; i < calls_; ++i) {
      const Call& c = call_[static_cast<std::size_t>(i)];
      word(f, at, c.code);
      f[at++] = 0;
      word(f, at, c.slot);
      f[at++] = static_cast<std::uint8_t>(c.args);
      for (int a = 0; a < c.args; ++a) {
        f[at++] = c.types[static_cast<std::size_t>(a)];
        const int n = c.list_n[static_cast<std::size_t>(a)];
        f[at++] = static_cast<std::uint8_t>(n);
        for (int k = 0; k < n; ++k)
          word(f, at, pool_[static_cast<std::size_t>(c.list_at[static_cast<std::size_t>(a)] + k)]);
      }
    }
    std::uint8_t* o = f + fn_size;
    std::size_t oi = 0;
    o[oi++] = 1;
    o[oi++] = 0;
    o[oi++] = static_cast<std::uint8_t>(top.n);
    for (int k = 0; k < top.n; ++k) word(o, oi, top.w[static_cast<std::size_t>(k)]);
    view.glossary = local_n_ > 0 ? p : nullptr;
    view.glossary_size = static_cast<std::uint32_t>(local_n_);
    // The zero count byte is still in the buffer when there are no calls, but the view then shows
    // the section as absent.
    view.functions = calls_ > 0 ? f : nullptr;
    view.functions_size = calls_ > 0 ? static_cast<std::uint32_t>(fn_size) : 0;
    view.operands = o;
    view.operands_size = static_cast<std::uint32_t>(op_size);
    return Status();
  }

 private:
  // The high four bits of an operator code are its binding strength: 4 .AND. and .OR., 5 .NOT., 6
  // comparisons, 8 sums, A products, B powers, C signs. A new operator's code therefore also fixes
  // its precedence.
  static int ClassOf(std::uint8_t op) { return op >> 4; }

  // A binary operator at the scan position, without consuming it.
  std::uint8_t PeekBinary(std::size_t& length) {
    s_.Skip();
    const std::string_view r = s_.text.substr(s_.at);
    length = 1;
    if (r.empty()) return 0;
    switch (r[0]) {
      case '+':
        return 0x80;
      case '-':
        // "->" joins an alias to its field and must not be read as a minus.
        if (r.size() > 1 && r[1] == '>') return 0;
        return 0x81;
      case '*':
        if (r.size() > 1 && r[1] == '*') {
          length = 2;
          return 0xB0;
        }
        return 0xA0;
      case '/':
        return 0xA1;
      case '^':
        return 0xB0;
      case '$':
        return 0x60;
      case '#':
        return 0x63;
      case '=':
        return 0x64;
      case '<':
        if (r.size() > 1 && r[1] == '>') {
          length = 2;
          return 0x63;
        }
        if (r.size() > 1 && r[1] == '=') {
          length = 2;
          return 0x62;
        }
        return 0x66;
      case '>':
        if (r.size() > 1 && r[1] == '=') {
          length = 2;
          return 0x61;
        }
        return 0x65;
      case '.': {
        if (r.size() >= 5 && Upper(r[1]) == 'A' && Upper(r[2]) == 'N' && Upper(r[3]) == 'D' &&
            r[4] == '.') {
          length = 5;
          return 0x42;
        }
        if (r.size() >= 4 && Upper(r[1]) == 'O' && Upper(r[2]) == 'R' && r[3] == '.') {
          length = 4;
          return 0x41;
        }
        return 0;
      }
      default:
        return 0;
    }
  }

  bool AtNot() {
    s_.Skip();
    const std::string_view r = s_.text.substr(s_.at);
    return r.size() >= 5 && r[0] == '.' && Upper(r[1]) == 'N' && Upper(r[2]) == 'O' &&
           Upper(r[3]) == 'T' && r[4] == '.';
  }

  Status Expression(List& out, int min_class) {
    Status st = Unary(out);
    if (!st.ok()) return st;
    for (;;) {
      std::size_t length = 0;
      const std::uint8_t op = PeekBinary(length);
      if (op == 0) {
        if (s_.End()) return Status();
        const char c = s_.Peek();
        // These end the expression for whoever called; FunctionCall, Primary or Compile decides
        // whether the character fits there.
        if (c == ')' || c == ',' || c == ']') return Status();
        if (AtNot() || c == '(' || c == '[') return codes::kRtMissingOperator;
        return codes::kBadOperator;
      }
      // A weaker operator stays unread for the enclosing level. In "2*3+4" the right side of *
      // stops before the +, so the elements come out as 2 3 A0 4 80.
      if (ClassOf(op) < min_class) return Status();
      s_.at += length;
      // One class higher for the right side makes equal operators group from the left: "8-3-2"
      // gives 8 3 81 2 81, which is 3. .AND. and .OR. share a class, so they too group strictly
      // from left to right.
      st = Expression(out, ClassOf(op) + 1);
      if (!st.ok()) return st;
      st = Emit(out, op);
      if (!st.ok()) return st;
    }
  }

  Status Unary(List& out) {
    if (s_.End()) return codes::kRtNoOperand;
    if (AtNot()) {
      s_.at += 5;
      // Starting at class 6 takes a whole comparison under the .NOT. but stops before .AND. and
      // .OR.: ".NOT. a=b .AND. c" becomes a b 64 50 c 42.
      Status st = Expression(out, 6);
      if (!st.ok()) return st;
      return Emit(out, 0x50);
    }
    const char c = s_.Peek();
    if (c == '-' || c == '+') {
      ++s_.at;
      Status st = Unary(out);
      if (!st.ok()) return st;
      // A power binds its base before the sign is applied.
      std::size_t length = 0;
      // No binary operator reaches class C, so each round reads just one operand as the exponent.
      // "-2**2" gives 2 2 B0 C1, that is -4 and not 4.
      while (PeekBinary(length) == 0xB0) {
        s_.at += length;
        st = Expression(out, 0xC);
        if (!st.ok()) return st;
        st = Emit(out, 0xB0);
        if (!st.ok()) return st;
      }
      return Emit(out, c == '-' ? 0xC1 : 0xC0);
    }
    return Primary(out);
  }

  Status Emit(List& out, std::uint16_t w) {
    // Counts across all lists, unlike the limit in List::Add, which holds for one list.
    element_bytes_ += 2;
    if (element_bytes_ > kMaxElementBytes) return codes::kRtTooManyElements;
    return out.Add(w);
  }

  format::Result<std::uint16_t> AddLocal(const std::uint8_t* bytes, int n) {
    if (local_n_ + n > kLocalBytes) return ErrorCode::kLocalGlossaryTooLarge;
    std::memcpy(local_.data() + local_n_, bytes, static_cast<std::size_t>(n));
    // The reference is the offset from the start of the local glossary, taken before the count
    // moves on; Write must therefore copy that area as one unbroken block.
    const auto ref = format::LocalRef(static_cast<std::uint16_t>(local_n_));
    local_n_ += n;
    return ref;
  }

  Status Constant(List& out, const Item& v) {
    // Entry forms: 'N' with the 8 bytes of the double, 'L' with one byte, otherwise the type, a
    // length byte and the characters. Equal constants are not shared; each use takes its own
    // entry.
    std::array<std::uint8_t, 258> e{};
    int n = 0;
    e[0] = v.type;
    if (v.type == 'N') {
      std::memcpy(e.data() + 1, &v.num, 8);
      n = 9;
    } else if (v.type == 'L') {
      e[1] = v.logical ? 1 : 0;
      n = 2;
    } else {
      e[1] = v.len;
      if (v.len) std::memcpy(e.data() + 2, v.text, v.len);
      n = 2 + v.len;
    }
    auto ref = AddLocal(e.data(), n);
    if (!ref.ok()) return ref.status();
    return Emit(out, *ref);
  }

  Status Primary(List& out) {
    s_.Skip();
    const std::string_view r = s_.text.substr(s_.at);
    // Unary has already turned away an exhausted text, so there is a character to read; a new
    // caller must check this too.
    const char c = r[0];
    if (c == '(') {
      ++s_.at;
      if (++nesting_ > kMaxTextNesting) return codes::kRtNestTooDeep;
      Status st = Expression(out, 4);
      --nesting_;
      if (!st.ok()) return st;
      if (s_.Peek() != ')') return codes::kRtMissingClose;
      ++s_.at;
      return Status();
    }
    if (c == '"' || c == '\'' || c == '[') {
      // '[' opens a text constant only where an operand is expected; after a name it opens
      // subscripts (below). There is no escape: the first closing character ends the text.
      const char close = c == '[' ? ']' : c;
      const std::size_t end = r.find(close, 1);
      if (end == std::string_view::npos) return codes::kRtUnterminatedQuote;
      // With its type and length bytes the longest text takes 256 of the 300 local bytes.
      if (end - 1 > 254) return codes::kMacroTooLong;
      s_.at += end + 1;
      return Constant(out, Item::Text(reinterpret_cast<const std::uint8_t*>(r.data() + 1),
                                      static_cast<int>(end - 1)));
    }
    bool logical = false;
    if (ScanLogical(r, logical)) {
      s_.at += 3;
      return Constant(out, Item::Logical(logical));
    }
    double number = 0;
    if (const std::size_t n = ScanNumber(r, number); n > 0) {
      s_.at += n;
      return Constant(out, Item::Number(number));
    }
    if (c == ')') return codes::kRtMissingOperand;
    if (!IsNameStart(c)) {
      std::size_t length = 0;
      // An operator where an operand should stand, as in "a + * b", is told apart from a character
      // that means nothing here.
      if (PeekBinary(length) != 0) return codes::kRtMissingOperand;
      return codes::kBadOperator;
    }
    std::size_t n = 0;
    while (n < r.size() && IsNameChar(r[n])) ++n;
    const std::string_view name = r.substr(0, n);
    s_.at += n;
    // Blanks may stand between a name and the "->", '(' or '[' that decides what kind of name it
    // is.
    s_.Skip();
    const std::string_view after = s_.text.substr(s_.at);
    if (after.size() >= 2 && after[0] == '-' && after[1] == '>') {
      s_.at += 2;
      s_.Skip();
      const std::string_view rest = s_.text.substr(s_.at);
      std::size_t m = 0;
      while (m < rest.size() && IsNameChar(rest[m])) ++m;
      if (m == 0) return codes::kRtEmptyAlias;
      s_.at += m;
      return Alias(out, name, rest.substr(0, m));
    }
    if (!after.empty() && after[0] == '(') {
      ++s_.at;
      const FunctionTableEntry* fn = FindFunction(name);
      if (fn == nullptr) return codes::kUnknownFunction;
      return FunctionCall(out, fn->code, 0, ')', fn->signature);
    }
    auto ref = FindName(run_, name, true);
    if (!ref.ok()) return ref.status();
    if (!after.empty() && after[0] == '[') {
      ++s_.at;
      // Tested before FunctionCall raises nesting_, so with kTarget the outer element of "a[b[2]]"
      // gets 0x01FF, while b[2], read inside the brackets, gets 0x01FE.
      const bool target = context_ == CompileContext::kTarget && nesting_ == 0;
      return FunctionCall(out, target ? 0x01FF : 0x01FE, *ref, ']', {});
    }
    return Emit(out, *ref);
  }

  Status Alias(List& out, std::string_view alias, std::string_view field) {
    auto fref = FindName(run_, field, true);
    if (!fref.ok()) return fref.status();
    std::uint16_t a = 0;
    // M stands for 0, and A to J or 1 to 10 stand for 1 to 10, before any name is looked up; a
    // variable with such a one-letter name cannot serve as the alias.
    if (alias.size() == 1 && Upper(alias[0]) == 'M')
      a = 0;
    else if (alias.size() == 1 && Upper(alias[0]) >= 'A' && Upper(alias[0]) <= 'J')
      a = static_cast<std::uint16_t>(Upper(alias[0]) - 'A' + 1);
    else if (alias == "10")
      a = 10;
    else if (alias.size() == 1 && alias[0] >= '1' && alias[0] <= '9')
      a = static_cast<std::uint16_t>(alias[0] - '0');
    else {
      auto aref = FindName(run_, alias, true);
      if (!aref.ok()) return aref.status();
      a = *aref;
    }
    // Find or append the alias entry in the glossary area.
    const int used = GlossaryUsed(run_);
    for (int i = 0; i < used;) {
      std::span<std::uint8_t> e = GlossaryArea(run_).subspan(static_cast<std::size_t>(i));
      const std::size_t size = RuntimeEntrySize(e);
      // A size of 0 would keep `i` in place and the loop would never end.
      if (size == 0) break;
      if (e[0] == 'A' && format::LoadU16At(e, 1) == a && format::LoadU16At(e, 3) == *fref)
        return Emit(out, format::GlobalRef(static_cast<std::uint16_t>(i)));
      i += static_cast<int>(size);
    }
    // The area starts with a 2-byte length word and an entry takes 5 bytes. With a glossary_size
    // of 100, 93 used bytes still leave room for one and 94 do not.
    if (run_.glossary_size - 2 - used < 5) return codes::kNoRoomForName;
    std::span<std::uint8_t> g =
        std::span(run_.pool).subspan(static_cast<std::size_t>(run_.glossary_at + 2 + used), 5);
    g[0] = 'A';
    format::StoreU16At(g, 1, a);
    format::StoreU16At(g, 3, *fref);
    // The length word makes the entry part of the run's glossary at once, and it stays there even
    // if the rest of the text fails to compile.
    format::StoreU16At(run_.pool, static_cast<std::size_t>(run_.glossary_at),
                       static_cast<std::uint16_t>(used + 5));
    return Emit(out, format::GlobalRef(static_cast<std::uint16_t>(used)));
  }

  // A call: arguments up to `close`; `first` is an array name given ahead.
  Status FunctionCall(List& out, std::uint16_t code, std::uint16_t first, char close,
                      std::string_view signature) {
    if (calls_ >= kMaxTextCalls) return ErrorCode::kTooManyFunctions;
    // Parentheses and calls share this count. An error return leaves it raised, which does no harm
    // because every error ends the compile.
    if (++nesting_ >= kMaxTextNesting) return codes::kRtNestTooDeep;
    // The index is taken before the arguments are read, so an outer call precedes the calls inside
    // it in the function list. The reference below stays good through that recursion because call_
    // is a fixed array.
    const int index = calls_++;
    Call& c = call_[static_cast<std::size_t>(index)];
    c.code = code;
    c.signature = signature;
    // Each call gets its own 3-byte entry. Its reference stands for the call in the operand list
    // and is also written in the function's record, which ties the two together.
    const std::uint8_t slot[3] = {'I', 0xFF, 0xFF};
    auto sref = AddLocal(slot, 3);
    if (!sref.ok()) return sref.status();
    c.slot = *sref;
    // The array name becomes argument 0 and uses one of the five places, leaving at most four
    // subscripts.
    if (first != 0) {
      List l;
      Status st = l.Add(first);
      if (!st.ok()) return st;
      st = Keep(c, l);
      if (!st.ok()) return st;
    }
    // An empty list is allowed for functions only; "a[]" goes on to the loop and fails there as an
    // empty argument.
    if (s_.Peek() == close && first == 0) {
      ++s_.at;
    } else {
      for (;;) {
        if (s_.Peek() == ',' || s_.Peek() == close) return codes::kRtEmptyArgument;
        if (c.args >= 5) return codes::kRtTooManyArguments;
        if (!c.signature.empty()) {
          // Argument k is described by signature[k + 1]. '-' or the end of the signature means no
          // such argument, and '?' accepts any type. Array forms have no signature, so their types
          // stay 0.
          const std::size_t at = static_cast<std::size_t>(c.args) + 1;
          const char t = at < c.signature.size() ? c.signature[at] : '-';
          if (t == '-') return codes::kRtExtraArgument;
          c.types[static_cast<std::size_t>(c.args)] = t == '?' ? 0 : static_cast<std::uint8_t>(t);
        }
        List l;
        Status st = Expression(l, 4);
        if (!st.ok()) return st;
        st = Keep(c, l);
        if (!st.ok()) return st;
        const char next = s_.Peek();
        if (next == ',') {
          ++s_.at;
          continue;
        }
        if (next == close) {
          ++s_.at;
          break;
        }
        if (next == '\0') return codes::kRtMissingClose;
        return codes::kRtMissingOperator;
      }
    }
    --nesting_;
    // Every argument the signature requires must have been given.
    for (std::size_t at = static_cast<std::size_t>(c.args) + 1; at < c.signature.size(); ++at) {
      // '?' also marks an argument that may be left out; any other type letter must have been
      // matched by an argument.
      const char t = c.signature[at];
      if (t != '?' && t != '-') return codes::kRtMissingArgument;
    }
    const char next = s_.Peek();
    if (next == '(' || next == '[') return codes::kRtMissingOperator;
    return Emit(out, c.slot);
  }

  Status Keep(Call& c, const List& l) {
    // Needed besides the limit in Emit, because array names are put into their lists by List::Add
    // directly and are not counted in element_bytes_.
    if (pool_n_ + l.n > static_cast<int>(pool_.size())) return codes::kRtTooManyElements;
    std::memcpy(pool_.data() + pool_n_, l.w.data(), 2u * static_cast<std::size_t>(l.n));
    c.list_at[static_cast<std::size_t>(c.args)] = pool_n_;
    c.list_n[static_cast<std::size_t>(c.args)] = l.n;
    ++c.args;
    pool_n_ += l.n;
    return Status();
  }

  Run& run_;
  Scanner s_;
  CompileContext context_;
  int nesting_ = 0;
  int element_bytes_ = 0;
  std::array<std::uint8_t, kLocalBytes> local_{};
  int local_n_ = 0;
  std::array<Call, kMaxTextCalls> call_{};
  int calls_ = 0;
  std::array<std::uint16_t, kMaxElementBytes / 2> pool_{};
  int pool_n_ = 0;
};

}  // namespace

format::Result<std::uint16_t> LookUpFunction(std::string_view name) {
  const FunctionTableEntry* fn = FindFunction(name);
  if (fn == nullptr) return codes::kUnknownFunction;
  return fn->code;
}

// Anything that is not exactly one constant or one name, such as "a+b", is no error: the token
// comes back as it was constructed and the caller has to look at its kind. Only an empty text or
// an unclosed quote fails.
format::Result<Token1> ClassifyToken(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  const std::string_view t = text.substr(b, e - b);
  Token1 tok;
  if (t.empty()) return codes::kRtNoOperand;
  const char c = t[0];
  if (c == '"' || c == '\'' || c == '[') {
    const char close = c == '[' ? ']' : c;
    const std::size_t end = t.find(close, 1);
    if (end == std::string_view::npos) return codes::kRtUnterminatedQuote;
    // The first closing quote must be the last character; in "'a'+'b'" it is not, so the token is
    // not taken for a constant.
    if (end + 1 == t.size()) {
      tok.kind = TokenKind::kConstant;
      tok.value = Item::Text(reinterpret_cast<const std::uint8_t*>(t.data() + 1),
                             static_cast<int>(end - 1));
    }
    return tok;
  }
  bool logical = false;
  if (t.size() == 3 && ScanLogical(t, logical)) {
    tok.kind = TokenKind::kConstant;
    tok.value = Item::Logical(logical);
    return tok;
  }
  double number = 0;
  // The whole text must be the number. A sign is not part of it, so "-5" is not classified as a
  // constant. The 0 for "no number" cannot match, as the text is not empty here.
  if (ScanNumber(t, number) == t.size()) {
    tok.kind = TokenKind::kConstant;
    tok.value = Item::Number(number);
    return tok;
  }
  if (IsNameStart(c)) {
    std::size_t n = 0;
    while (n < t.size() && IsNameChar(t[n])) ++n;
    if (n == t.size()) {
      tok.kind = TokenKind::kName;
      // Only the first 10 characters of the name are kept.
      tok.name = t.substr(0, n < 10 ? n : 10);
    }
  }
  return tok;
}

// The view points into `buffer`, which must stay unchanged for as long as the view is used; the
// Compiler and its arrays are gone on return.
format::Result<RecordView> CompileText(Run& run, std::string_view text,
                                       std::span<std::uint8_t> buffer, CompileContext context) {
  Compiler c(run, text, context);
  List top;
  Status s = c.Compile(top);
  if (!s.ok()) return s;
  RecordView view;
  s = c.Write(top, buffer, view);
  if (!s.ok()) return s;
  return view;
}

}  // namespace runtime
