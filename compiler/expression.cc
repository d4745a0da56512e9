// The expression compiler: source text to a postfix element list, with the
// operands as glossary references. Constants, macros and function results
// go to the statement's local glossary, names and alias references to the
// program's global glossary. Function calls and array elements become
// function records; in the expression they stand as their ET_IR entry.
#include <cstdlib>
#include <cstring>

#include "compiler/compiler.h"
#include "compiler/function_catalogue.h"
#include "compiler/word_match.h"
#include "format/bytes.h"
#include "format/element_types.h"
#include "format/operators.h"
#include "format/verb_codes.h"

namespace compiler {
namespace {

using format::ElementType;
using format::VerbCode;

constexpr std::uint8_t T(ElementType t) { return static_cast<std::uint8_t>(t); }
constexpr std::uint16_t V(VerbCode v) { return static_cast<std::uint16_t>(v); }

// Entries are short: a plain loop beats a library call here.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::uint32_t HashBytes(std::span<const std::uint8_t> b) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t c : b) h = (h ^ c) * 16777619u;
  return h;
}

// Size of a glossary entry from its type byte (gelesz); 0 for an unknown type.
std::size_t EntrySizeAt(std::span<const std::uint8_t> entries, std::size_t at) {
  // The fixed sizes of the local kinds first; the rest by the shared rule.
  switch (entries[at]) {
    case 'N':
      return at + 9 <= entries.size() ? 9 : 0;
    case 'I':
      return at + 3 <= entries.size() ? 3 : 0;
    case 'L':
      return at + 2 <= entries.size() ? 2 : 0;
    default:
      return format::EntrySize(entries.subspan(at));
  }
}

}  // namespace

Status Compiler::PushOperator(std::uint8_t code) {
  if (op_count_ >= kMaxOperatorStack) return ErrorCode::kOperatorStackOverflow;
  ops_[static_cast<std::size_t>(op_count_++)] = code;
  return {};
}

Status Compiler::StoreList(const ElementList& list, std::uint16_t& ref) {
  if (!(pool_used_ + list.count + 1 < kPoolWords)) return ErrorCode::kExpressionPoolOverflow;
  const int at = pool_used_ + 1;
  pool_[static_cast<std::size_t>(at)] = static_cast<std::uint16_t>(list.count);
  for (int i = 0; i < list.count; ++i) {
    pool_[static_cast<std::size_t>(at + 1 + i)] = list.e[static_cast<std::size_t>(i)];
  }
  pool_used_ += list.count + 1;
  ref = static_cast<std::uint16_t>(at);
  return {};
}

Status Compiler::TakeFunctionRecord(int& index) {
  if (func_count_ >= kMaxFunctions) return ErrorCode::kTooManyFunctions;
  index = func_count_++;
  funcs_[static_cast<std::size_t>(index)] = FunctionRecord{};
  return {};
}

Status Compiler::AddLocal(std::span<const std::uint8_t> entry, bool share, std::uint16_t& ref) {
  const std::span<const std::uint8_t> have(local_.data() + 2, static_cast<std::size_t>(local_len_));
  if (share) {
    for (std::size_t at = 0; at < have.size();) {
      const std::size_t size = EntrySizeAt(have, at);
      if (size == 0) break;
      if (have[at] == entry[0] && size == entry.size() &&
          SameBytes(have.data() + at, entry.data(), size)) {
        ref = format::LocalRef(static_cast<std::uint16_t>(at));
        return {};
      }
      at += size;
    }
  }
  if (local_len_ + static_cast<int>(entry.size()) > kMaxLocalGlossary) {
    return ErrorCode::kLocalGlossaryTooLarge;
  }
  std::memcpy(local_.data() + 2 + local_len_, entry.data(), entry.size());
  ref = format::LocalRef(static_cast<std::uint16_t>(local_len_));
  local_len_ += static_cast<int>(entry.size());
  format::StoreU16At(local_, 0, static_cast<std::uint16_t>(local_len_));
  return {};
}

// A name entry is tested against the limit with the largest name size, 17.
Status Compiler::AddName(std::string_view name, std::uint16_t& ref) {
  std::array<std::uint8_t, 7 + kNameSignificant> e{};
  const std::size_t n = std::min<std::size_t>(name.size(), kNameSignificant);
  e[0] = T(ElementType::kVnam);
  e[1] = 0x00;
  e[2] = 0xFF;
  e[3] = 0xFF;
  e[4] = 0x00;
  e[5] = 0x00;
  // The index holds entry offset + 1 of every global entry, by a hash of
  // its bytes (for a name: of its characters, which is the same thing here).
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<std::uint8_t>(FoldUpper(name[i]));
    e[6 + i] = c;
    h = (h ^ c) * 16777619u;
  }
  e[6 + n] = 0;
  const std::span<const std::uint8_t> entry(e.data(), 7 + n);
  std::uint32_t slot = h & (kIndexSlots - 1);
  for (;;) {
    const std::uint16_t held = ggl_index_[slot];
    if (held == 0) break;
    const std::size_t at = held - 1u;
    // Equal bytes up to and including the zero byte are the same entry.
    if (at + entry.size() <= static_cast<std::size_t>(ggl_len_) &&
        SameBytes(ggl_.data() + 2 + at, entry.data(), entry.size())) {
      ref = format::GlobalRef(static_cast<std::uint16_t>(at));
      return {};
    }
    slot = (slot + 1) & (kIndexSlots - 1);
  }
  if (ggl_len_ + kLargestNameEntry > kMaxGlobalGlossary) return ErrorCode::kGlobalGlossaryTooLarge;
  std::memcpy(ggl_.data() + 2 + ggl_len_, entry.data(), entry.size());
  ggl_index_[slot] = static_cast<std::uint16_t>(ggl_len_ + 1);
  ref = format::GlobalRef(static_cast<std::uint16_t>(ggl_len_));
  ggl_len_ += static_cast<int>(entry.size());
  return {};
}

Status Compiler::AddAlias(std::string_view token, std::size_t arrow, std::uint16_t& ref) {
  std::array<char, kNameSignificant> alias{};
  std::array<char, kNameSignificant> name{};
  const std::string_view a = token.substr(0, std::min<std::size_t>(arrow, kNameSignificant));
  const std::string_view rest = token.substr(arrow + 2);
  const std::string_view nm = rest.substr(0, std::min<std::size_t>(rest.size(), kNameSignificant));
  if (a.empty() || nm.empty()) return ErrorCode::kInvalidVariableName;
  for (std::size_t i = 0; i < a.size(); ++i) alias[i] = FoldUpper(a[i]);
  for (std::size_t i = 0; i < nm.size(); ++i) name[i] = FoldUpper(nm[i]);
  std::uint16_t alias_value = 0;
  const std::string_view av(alias.data(), a.size());
  if (av == "M") {
    alias_value = 0;
  } else if (av.size() == 1 && av[0] >= 'A' && av[0] <= 'J') {
    alias_value = static_cast<std::uint16_t>(av[0] - 'A' + 1);
  } else if (av.size() == 1 && av[0] >= '1' && av[0] <= '9') {
    alias_value = static_cast<std::uint16_t>(av[0] - '0');
  } else if (av == "10") {
    alias_value = 10;
  } else {
    Status s = AddName(av, alias_value);
    if (!s.ok()) return s;
  }
  std::uint16_t name_ref = 0;
  Status s = AddName(std::string_view(name.data(), nm.size()), name_ref);
  if (!s.ok()) return s;
  std::array<std::uint8_t, format::kAliasEntrySize> e{};
  e[0] = T(ElementType::kAlias);
  format::StoreU16At(e, 1, alias_value);
  format::StoreU16At(e, 3, name_ref);
  std::uint32_t slot = HashBytes(e) & (kIndexSlots - 1);
  for (;;) {
    const std::uint16_t held = ggl_index_[slot];
    if (held == 0) break;
    const std::size_t at = held - 1u;
    if (ggl_[2 + at] == e[0] && SameBytes(ggl_.data() + 2 + at, e.data(), e.size())) {
      ref = format::GlobalRef(static_cast<std::uint16_t>(at));
      return {};
    }
    slot = (slot + 1) & (kIndexSlots - 1);
  }
  if (ggl_len_ + static_cast<int>(e.size()) > kMaxGlobalGlossary) {
    return ErrorCode::kGlobalGlossaryTooLarge;
  }
  std::memcpy(ggl_.data() + 2 + ggl_len_, e.data(), e.size());
  ggl_index_[slot] = static_cast<std::uint16_t>(ggl_len_ + 1);
  ref = format::GlobalRef(static_cast<std::uint16_t>(ggl_len_));
  ggl_len_ += static_cast<int>(e.size());
  return {};
}

const std::uint8_t* Compiler::GlobalEntry(std::uint16_t ref) const {
  const int at = format::RefOffset(ref);
  if (format::KindOf(ref) != format::RefKind::kGlobal || at < 0 || at >= ggl_len_) return nullptr;
  return ggl_.data() + 2 + at;
}

const std::uint8_t* Compiler::LocalEntry(std::uint16_t ref) const {
  const int at = format::RefOffset(ref);
  if (format::KindOf(ref) != format::RefKind::kLocal || at < 0 || at >= local_len_) return nullptr;
  return local_.data() + 2 + at;
}

Status Compiler::ClassifyOperand(const Token& t, std::uint16_t& ref) {
  const std::string_view s = t.view();
  const char c0 = s[0];
  std::array<std::uint8_t, kMaxStatement + 8> e;
  if (c0 == '\'' || c0 == '"') {
    if (s.size() < 2 || s.back() != c0) return ErrorCode::kMissingQuote;
    const std::string_view text = s.substr(1, s.size() - 2);
    e[0] = T(text.find('&') != std::string_view::npos ? ElementType::kMChar : ElementType::kOChar);
    std::memcpy(e.data() + 1, text.data(), text.size());
    e[1 + text.size()] = 0;
    return AddLocal(std::span<const std::uint8_t>(e.data(), text.size() + 2), true, ref);
  }
  if (s.size() >= 3 && c0 == '.' && s[2] == '.' && IsLetter(s[1])) {
    const char v = FoldUpper(s[1]);
    if (v == 'T' || v == 'Y' || v == 'F' || v == 'N') {
      e[0] = T(ElementType::kLogical);
      e[1] = (v == 'T' || v == 'Y') ? 1 : 0;
      return AddLocal(std::span<const std::uint8_t>(e.data(), 2), true, ref);
    }
  }
  std::size_t arrow = std::string_view::npos;
  bool has_macro = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') has_macro = true;
    if (arrow == std::string_view::npos && s[i] == '-' && i + 1 < s.size() && s[i + 1] == '>')
      arrow = i;
  }
  if (IsDigit(c0) || (c0 == '.' && s.size() > 1 && IsDigit(s[1]))) {
    if (arrow != std::string_view::npos) return AddAlias(s, arrow, ref);
    // Decimal only: digits, a point, an exponent with its sign.
    std::array<char, 64> num{};
    std::size_t i = 0, k = 0;
    auto take = [&] {
      if (k + 1 < num.size()) num[k++] = s[i];
      ++i;
    };
    while (i < s.size() && IsDigit(s[i])) take();
    if (i < s.size() && s[i] == '.') {
      take();
      while (i < s.size() && IsDigit(s[i])) take();
    }
    if (i < s.size() && FoldUpper(s[i]) == 'E') {
      std::size_t j = i + 1;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
      if (j < s.size() && IsDigit(s[j])) {
        while (i < j) take();
        while (i < s.size() && IsDigit(s[i])) take();
      }
    }
    num[k] = '\0';
    // Whole numbers of up to 15 digits are exact as doubles; the rest goes
    // through the library conversion.
    // With at most 15 digits and no exponent, digits / 10^fraction is one
    // correctly rounded division of two exact doubles: the same value as
    // the library conversion gives, for less.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double value = 0;
    std::int64_t digits = 0;
    int count = 0;
    int fraction = -1;
    bool simple = true;
    for (std::size_t d = 0; d < k && simple; ++d) {
      if (IsDigit(num[d])) {
        if (++count <= 15) digits = digits * 10 + (num[d] - '0');
        if (fraction >= 0) ++fraction;
      } else if (num[d] == '.' && fraction < 0) {
        fraction = 0;
      } else {
        simple = false;
      }
    }
    if (simple && count <= 15) {
      value = static_cast<double>(digits) / kTens[fraction > 0 ? fraction : 0];
    } else {
      value = std::strtod(num.data(), nullptr);
    }
    e[0] = T(ElementType::kNumeric);
    format::StoreF64At(e, 1, value);
    return AddLocal(std::span<const std::uint8_t>(e.data(), format::kNumericEntrySize), true, ref);
  }
  if (has_macro) {
    e[0] = T(ElementType::kMacro);
    for (std::size_t i = 0; i < s.size(); ++i)
      e[1 + i] = static_cast<std::uint8_t>(FoldUpper(s[i]));
    e[1 + s.size()] = 0;
    return AddLocal(std::span<const std::uint8_t>(e.data(), s.size() + 2), true, ref);
  }
  if (arrow != std::string_view::npos) return AddAlias(s, arrow, ref);
  return AddName(s, ref);
}

// next_operand: a token and the operator that follows it.
Status Compiler::NextOperand(int pos, OperandOp& out) {
  Token& t = token_;
  ScanToken(pos, kExpressionSet, t);
  out.ref = 0;
  if (t.len > 0) {
    Status s = ClassifyOperand(t, out.ref);
    if (!s.ok()) return s;
  }
  int p = t.next;
  const char at = stmt_[static_cast<std::size_t>(p)];
  switch (t.term) {
    case ' ':
    case ',':
    case '|':
      out.op = op::kEnd;
      out.pos = p - 1;
      return {};
    case '\0':
      out.op = op::kEnd;
      out.pos = stmt_len_;
      return {};
    case '(':
      out.op = op::kOpen;
      break;
    case ')':
      out.op = op::kClose;
      break;
    case '[':
      out.op = op::kOpenSub;
      break;
    case ']':
      out.op = op::kCloseSub;
      break;
    case '*':
      if (at == '*') {
        out.op = 0xB0;
        ++p;
      } else {
        out.op = 0xA0;
      }
      break;
    case '^':
      out.op = 0xB0;
      break;
    case '/':
      out.op = 0xA1;
      break;
    case '+':
      out.op = op::kAdd;
      break;
    case '-':
      out.op = op::kSubtract;
      break;
    case '$':
      out.op = 0x60;
      break;
    case '>':
      if (at == '=') {
        out.op = 0x61;
        ++p;
      } else {
        out.op = 0x65;
      }
      break;
    case '<':
      if (at == '=') {
        out.op = 0x62;
        ++p;
      } else if (at == '>') {
        out.op = 0x63;
        ++p;
      } else {
        out.op = 0x66;
      }
      break;
    case '#':
      out.op = 0x63;
      break;
    case '=':
      out.op = 0x64;
      break;
    case '.': {
      int k = 0;
      while (k < 4 && p + k < stmt_len_ && stmt_[static_cast<std::size_t>(p + k)] != '.') ++k;
      if (k > 3 || p + k >= stmt_len_) return ErrorCode::kInvalidOperator;
      const std::string_view w(stmt_.data() + p, static_cast<std::size_t>(k));
      if (SameFolded(w, "AND")) {
        out.op = op::kAnd;
      } else if (SameFolded(w, "OR")) {
        out.op = op::kOr;
      } else if (SameFolded(w, "NOT")) {
        out.op = op::kNot;
      } else {
        return ErrorCode::kMissingOperator;
      }
      p += k + 1;
      break;
    }
    default:
      return ErrorCode::kInvalidOperator;
  }
  out.pos = p;
  return {};
}

// The 510 / 511 rule: an array element is a statement's target (511) in the
// operands of DECLARE, PUBLIC, PRIVATE and RELEASE, after GET in an @
// command, as the target of an assignment and after the first operand of
// STORE, each at the top expression level; and anywhere after the first
// operand of ACCEPT, INPUT and WAIT.
bool Compiler::ArrayIsTarget() const {
  const bool top = nesting_ == 1;
  switch (verb_) {
    case V(VerbCode::kDeclare):
    case V(VerbCode::kPublic):
    case V(VerbCode::kPrivate):
    case V(VerbCode::kRelease):
      return top;
    case V(VerbCode::kAtSayGet):
      return top && follows_get_;
    case V(VerbCode::kAssign):
      return top && operand_count_ == 1;
    case V(VerbCode::kStore):
      return top && operand_count_ >= 2;
    case V(VerbCode::kAccept):
    case V(VerbCode::kInput):
    case V(VerbCode::kWait):
      return operand_count_ >= 2;
    default:
      return false;
  }
}

Status Compiler::CompileCall(std::uint16_t name_ref, bool array, int pos, OperandOp& out) {
  FunctionInfo info;
  if (array) {
    info = ArrayFunction(ArrayIsTarget());
  } else {
    const std::uint8_t* e = GlobalEntry(name_ref);
    const std::string_view name(reinterpret_cast<const char*>(e + format::kVnamNameAt));
    auto found = FindFunction(name);
    if (!found) return ErrorCode::kUnknownFunction;
    info = *found;
  }
  if (opt_.rel11 && RefusedUnderRel11(info.code)) return ErrorCode::kNotAllowedRel11;
  int index = 0;
  Status s = TakeFunctionRecord(index);
  if (!s.ok()) return s;
  {
    FunctionRecord& fr = funcs_[static_cast<std::size_t>(index)];
    fr.code = info.code;
    fr.result = (info.signature[0] == '?' || info.signature[0] == '-') ? 0 : info.signature[0];
    for (int i = 0; i < kMaxArguments; ++i) {
      const char c = info.signature[i + 1];
      fr.types[static_cast<std::size_t>(i)] = c == '-' ? 0 : c;
    }
  }
  const char close = array ? ']' : ')';
  while (pos < stmt_len_ && stmt_[static_cast<std::size_t>(pos)] == ' ') ++pos;
  int given = 0;
  auto place = [&](const ElementList& list) -> Status {
    FunctionRecord& fr = funcs_[static_cast<std::size_t>(index)];
    if (list.count == 0) return ErrorCode::kNullFunctionExpression;
    if (given >= kMaxArguments) return ErrorCode::kTooManyFunctionInputs;
    if (fr.types[static_cast<std::size_t>(given)] == 0)
      return ErrorCode::kUnexpectedFunctionExpression;
    std::uint16_t ref = 0;
    Status st = StoreList(list, ref);
    if (!st.ok()) return st;
    fr.refs[static_cast<std::size_t>(given++)] = ref;
    return {};
  };
  if (stmt_[static_cast<std::size_t>(pos)] == close) {
    ++pos;
  } else {
    if (array) {
      // The array name is the first argument, as if compiled from its text.
      if (nesting_ >= kMaxNesting) return ErrorCode::kTooManyFunctionNestLevels;
      ElementList name_list;
      name_list.count = 1;
      name_list.e[0] = name_ref;
      s = place(name_list);
      if (!s.ok()) return s;
    }
    for (;;) {
      ElementList arg;
      int end = 0;
      s = CompileExpression(pos, arg, end);
      if (!s.ok()) return s;
      const char c = stmt_[static_cast<std::size_t>(end)];
      pos = end < stmt_len_ ? end + 1 : end;
      if (c != ',' && c != close) return ErrorCode::kMissingOperator;
      s = place(arg);
      if (!s.ok()) return s;
      if (c == close) break;
    }
  }
  FunctionRecord& fr = funcs_[static_cast<std::size_t>(index)];
  fr.given = given;
  for (int i = given; i < kMaxArguments; ++i) {
    char& type = fr.types[static_cast<std::size_t>(i)];
    if (type == '?') {
      type = 0;
    } else if (type != 0) {
      return ErrorCode::kMissingFunctionExpression;
    }
  }
  const int close_pos = pos - 1;
  s = NextOperand(pos, out);
  if (!s.ok()) return s;
  if (out.ref != 0) {
    if (nesting_ != 1) return ErrorCode::kMissingOperator;
    out.ref = 0;
    out.op = op::kEnd;
    out.pos = close_pos;
  }
  static constexpr std::uint8_t kIrEntry[] = {T(ElementType::kIr), 0xFF, 0xFF};
  std::uint16_t ir = 0;
  s = AddLocal(kIrEntry, false, ir);
  if (!s.ok()) return s;
  funcs_[static_cast<std::size_t>(index)].ir = ir;
  out.ref = ir;
  return {};
}

// compile_expression: operator precedence with one operator stack shared by
// every nesting level. Each level pushes a bottom marker (0xFF); "(" pushes
// an open marker (0xD0). An operator first pops every operator of the same
// or a higher class (so all binary operators associate to the left), then
// is pushed. A ")" or "]" that meets the bottom marker of a nested level
// belongs to the enclosing call and ends the argument; at the top level it
// is "Missing '(' ". An operand right after a closing parenthesis or call
// ends a top-level expression before it (the statement compiler takes the
// closing character as the separator); inside an argument it is "Missing
// operator".
Status Compiler::CompileExpression(int pos, ElementList& list, int& end) {
  if (nesting_ >= kMaxNesting) return ErrorCode::kTooManyFunctionNestLevels;
  ++nesting_;
  list.count = 0;
  auto append = [&list](std::uint16_t e) -> Status {
    if (list.count >= kMaxElements) return ErrorCode::kTooManyElements;
    list.e[static_cast<std::size_t>(list.count++)] = e;
    return {};
  };
  auto pop = [this](std::uint8_t& top) -> Status {
    if (op_count_ == 0) return ErrorCode::kOperatorStackUnderflow;
    top = ops_[static_cast<std::size_t>(--op_count_)];
    return {};
  };
  Status s = PushOperator(op::kBottom);
  if (!s.ok()) return s;
  OperandOp o;
  s = NextOperand(pos, o);
  if (!s.ok()) return s;
  for (;;) {
    bool prefix = false;
    if ((o.op == op::kOpen || o.op == op::kOpenSub) && o.ref != 0) {
      const std::uint8_t* e = GlobalEntry(o.ref);
      if (e == nullptr || e[0] != static_cast<std::uint8_t>(format::ElementType::kVnam)) {
        return ErrorCode::kInvalidVariableName;
      }
      s = CompileCall(o.ref, o.op == op::kOpenSub, o.pos, o);
      if (!s.ok()) return s;
      if (o.op == op::kOpen || o.op == op::kOpenSub) return ErrorCode::kMissingOperator;
    } else if (o.op == op::kOpen) {
      s = PushOperator(op::kOpen);
      if (!s.ok()) return s;
      s = NextOperand(o.pos, o);
      if (!s.ok()) return s;
      continue;
    }
    if (o.op == op::kClose || o.op == op::kCloseSub) {
      if (o.ref == 0) return ErrorCode::kMissingExprElements;
      s = append(o.ref);
      if (!s.ok()) return s;
      for (;;) {
        std::uint8_t top = 0;
        s = pop(top);
        if (!s.ok()) return s;
        if (top == op::kBottom) {
          if (nesting_ == 1) return ErrorCode::kMissingOpenParen;
          s = PushOperator(op::kBottom);
          if (!s.ok()) return s;
          o.pos -= 1;  // onto the closing character: it belongs to the enclosing call
          o.op = op::kEnd;
          o.ref = 0;
          break;
        }
        if (top != op::kOpen) {
          s = append(top);
          if (!s.ok()) return s;
          continue;
        }
        const int close_pos = o.pos - 1;
        s = NextOperand(o.pos, o);
        if (!s.ok()) return s;
        if (o.ref != 0 || o.op == op::kOpen) {
          if (nesting_ != 1) return ErrorCode::kMissingOperator;
          o.ref = 0;
          o.op = op::kEnd;
          o.pos = close_pos;
          break;
        }
        // A closing bracket after a parenthesis closes the subscript the
        // same way a parenthesis does, so that A[(I)] compiles.
        if (o.op == op::kClose || o.op == op::kCloseSub) continue;
        break;
      }
    } else if (o.ref == 0) {
      if (o.op == op::kAdd) {
        o.op = op::kUnaryPlus;
      } else if (o.op == op::kSubtract) {
        o.op = op::kUnaryMinus;
      } else if (o.op != op::kNot) {
        return ErrorCode::kMissingExprElements;
      }
      prefix = true;
    } else {
      if (o.op == op::kNot) return ErrorCode::kMissingOperator;
      s = append(o.ref);
      if (!s.ok()) return s;
    }
    // Pop what binds at least as tightly as the current operator. A prefix
    // operator pops nothing: its operand is still to come, so "- -A" and
    // "A = .NOT. B" give A -u -u and A B .NOT. = rather than lists that
    // apply an operator before its operands exist.
    const int cls = o.op >> 4;
    while (!prefix && op_count_ > 0) {
      const std::uint8_t top = ops_[static_cast<std::size_t>(op_count_ - 1)];
      if (top == op::kBottom || top == op::kOpen || (top >> 4) < cls) break;
      --op_count_;
      s = append(top);
      if (!s.ok()) return s;
    }
    if (o.op == op::kEnd) {
      std::uint8_t top = 0;
      s = pop(top);
      if (!s.ok()) return s;
      if (top == op::kBottom) {
        --nesting_;
        end = o.pos;
        return {};
      }
      if (top == op::kOpen) return ErrorCode::kMissingCloseParen;
      return ErrorCode::kSystemProblem;
    }
    s = PushOperator(o.op);
    if (!s.ok()) return s;
    s = NextOperand(o.pos, o);
    if (!s.ok()) return s;
  }
}

}  // namespace compiler
