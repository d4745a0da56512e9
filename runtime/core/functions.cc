// The core's built-in functions: strings, numbers, the caller's user
// record, state names, arrays and program state. Functions that need the
// screen layer's number and date forms are registered by the module glue.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/function_codes.h"
#include "runtime/core/expression.h"
#include "runtime/core/memvars.h"
#include "runtime/core/naloom.h"
#include "runtime/core/number_functions.h"
#include "runtime/core/run.h"
#include "runtime/core/runtime_compiler.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::FunctionCode;
using format::Status;

// Leaves the calling function with the failed status, or else declares var with the value. It
// expands to several statements and two variables, so it needs a braced block and a name not yet
// used in that scope.
#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

using Args = FunctionArgs;
using Out = FunctionOut;

// Reads argument i as a number and narrows it to 16 bits; a failure of either step goes back to
// the caller.
format::Result<int> ArgCount(const Args& a, int i) {
  TRY_ASSIGN(v, ArgNumber(a, i));
  return ToSigned16(v);
}

// Up and Low touch ASCII letters only. Their plain char(char) form lets MapText take them as
// template arguments.
char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char Low(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Text answers its length and an array its number of elements; other types are refused.
Status Len(Run& run, const Args& a, Out& o) {
  if (!HasArg(a, 0)) return codes::kMissingArgument;
  const Item& v = a.items[0];
  if (v.type == 'B') {
    o.SetNumber(v.len);
    return Status();
  }
  if (v.type == 'W') {
    const auto& pool = run.memory.pool;
    // An array block holds its element count in bytes 1 and 2, low byte first: 0x2C 0x01 is 300.
    o.SetNumber(pool[v.ref + 1] | (pool[v.ref + 2] << 8));
    return Status();
  }
  return ErrorCode::kWrongInputType;
}

Status Left(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  TRY_ASSIGN(n, ArgNumber(a, 1));
  // Tested before narrowing, so a count such as 100000 returns the whole text instead of depending
  // on ToSigned16. A negative count also returns the whole text, whereas Right answers an empty
  // one.
  if (n < 0 || n >= static_cast<double>(t.size())) {
    o.SetText(t);
    return Status();
  }
  TRY_ASSIGN(k, ToSigned16(n));
  o.SetText(t.substr(0, static_cast<std::size_t>(k)));
  return Status();
}

Status Right(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  TRY_ASSIGN(n, ArgNumber(a, 1));
  // Large counts are settled before narrowing, as in Left. Past this point k is below the text
  // size, so the subtraction further down cannot wrap.
  if (n >= 255 || n >= static_cast<double>(t.size())) {
    o.SetText(t);
    return Status();
  }
  TRY_ASSIGN(k, ToSigned16(n));
  if (k <= 0) {
    o.SetText({});
    return Status();
  }
  o.SetText(t.substr(t.size() - static_cast<std::size_t>(k)));
  return Status();
}

// Start is 1-based: "ABCDE" from 2 for 3 gives "BCD". Start 0 gives empty text, while a negative
// start or one past the last character is an error, so empty text fails for any start but 0.
// Without a length the result runs to the end.
Status Substr(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  TRY_ASSIGN(start, ArgCount(a, 1));
  if (start == 0) {
    o.SetText({});
    return Status();
  }
  if (start < 0 || start > static_cast<int>(t.size())) return codes::kSubstrStart;
  std::string_view rest = t.substr(static_cast<std::size_t>(start - 1));
  if (HasArg(a, 2)) {
    TRY_ASSIGN(n, ArgCount(a, 2));
    if (n <= 0) {
      o.SetText({});
      return Status();
    }
    if (static_cast<std::size_t>(n) < rest.size())
      rest = rest.substr(0, static_cast<std::size_t>(n));
  }
  o.SetText(rest);
  return Status();
}

// Replaces n characters at a 1-based start: "ABCDEF", 3, 2, "xyz" has from = 2 and cut = 2 and
// gives "ABxyzEF". A start below 1 works at the front, and one past the end appends.
Status Stuff(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  TRY_ASSIGN(start, ArgCount(a, 1));
  TRY_ASSIGN(n, ArgCount(a, 2));
  TRY_ASSIGN(add, ArgText(a, 3));
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from > t.size()) from = t.size();
  std::size_t cut = n < 0 ? 0 : static_cast<std::size_t>(n);
  // Keeps cut within the text, so that the unsigned size calculations below cannot wrap.
  if (from + cut > t.size()) cut = t.size() - from;
  // The final length is checked before anything is copied; at most 254 characters go into the
  // 256-byte buffer.
  if (t.size() - cut + add.size() >= 255) return codes::kStuffTooLong;
  char buf[256];
  std::size_t k = 0;
  std::memcpy(buf, t.data(), from);
  k = from;
  std::memcpy(buf + k, add.data(), add.size());
  k += add.size();
  std::memcpy(buf + k, t.data() + from + cut, t.size() - from - cut);
  k += t.size() - from - cut;
  o.SetText({buf, k});
  return Status();
}

// The sought text is the first argument and the searched text the second: "C" in "ABC" gives 3.
// Zero means not found.
Status At(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(s, ArgText(a, 0));
  TRY_ASSIGN(t, ArgText(a, 1));
  // Empty sought text needs its own test, because find would report it at the very front and the
  // answer would be 1.
  const std::size_t p = s.empty() || t.empty() ? std::string_view::npos : t.find(s);
  o.SetNumber(p == std::string_view::npos ? 0 : static_cast<double>(p + 1));
  return Status();
}

// Like At, but reports the last occurrence: "A" in "ABA" gives 3.
Status Rat(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(s, ArgText(a, 0));
  TRY_ASSIGN(t, ArgText(a, 1));
  const std::size_t p = s.empty() || t.empty() ? std::string_view::npos : t.rfind(s);
  o.SetNumber(p == std::string_view::npos ? 0 : static_cast<double>(p + 1));
  return Status();
}

// Applies F to each character in a local buffer, leaving the argument unchanged. The template
// makes a separate handler for each mapping.
template <char (*F)(char)>
Status MapText(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  char buf[256];
  for (std::size_t i = 0; i < t.size(); ++i) buf[i] = F(t[i]);
  o.SetText({buf, t.size()});
  return Status();
}

// Removes trailing blanks only, not tabs or line ends. It is registered for both TRIM and RTRIM.
Status Trim(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  o.SetText(t);
  return Status();
}

Status Ltrim(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  o.SetText(t);
  return Status();
}

// Moves the leading blanks to the end, so the length stays the same: "  AB" becomes "AB  ".
Status Ljust(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  std::size_t lead = 0;
  while (lead < t.size() && t[lead] == ' ') ++lead;
  char buf[256];
  std::memcpy(buf, t.data() + lead, t.size() - lead);
  std::memset(buf + t.size() - lead, ' ', lead);
  o.SetText({buf, t.size()});
  return Status();
}

// The mirror of Ljust: trailing blanks move to the front and the length stays the same.
Status Rjust(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  std::size_t trail = 0;
  while (trail < t.size() && t[t.size() - 1 - trail] == ' ') ++trail;
  char buf[256];
  std::memset(buf, ' ', trail);
  std::memcpy(buf + trail, t.data(), t.size() - trail);
  o.SetText({buf, t.size()});
  return Status();
}

Status Capfirst(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  char buf[256];
  std::memcpy(buf, t.data(), t.size());
  if (!t.empty()) buf[0] = Up(buf[0]);
  o.SetText({buf, t.size()});
  return Status();
}

// Cuts at the first carriage return or line feed, wherever it stands: "AB", a line end and "CD"
// gives "AB".
Status Crtrim(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  const std::size_t p = t.find_first_of("\r\n");
  o.SetText(p == std::string_view::npos ? t : t.substr(0, p));
  return Status();
}

// Byte 141 is a carriage return (13) with its top bit set; it becomes a plain one. The cast is
// needed because char may be signed, and 141 would then never compare equal.
Status Hardcr(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  char buf[256];
  for (std::size_t i = 0; i < t.size(); ++i)
    buf[i] = static_cast<unsigned char>(t[i]) == 141 ? '\r' : t[i];
  o.SetText({buf, t.size()});
  return Status();
}

Status Space(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgCount(a, 0));
  // Both limits must be tested before the memset, which would otherwise run past the buffer or
  // turn a negative count into a huge size.
  if (n > 254) return codes::kSpaceTooLong;
  if (n < 0) return codes::kSpaceNegative;
  char buf[256];
  std::memset(buf, ' ', static_cast<std::size_t>(n));
  o.SetText({buf, static_cast<std::size_t>(n)});
  return Status();
}

Status Replicate(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  TRY_ASSIGN(n, ArgCount(a, 1));
  // Has to come before the multiplication, where a negative count would become a huge unsigned
  // number.
  if (n <= 0 || t.empty()) {
    o.SetText({});
    return Status();
  }
  // "AB" 127 times is 254 and fits; 128 times is 256 and is refused.
  if (t.size() * static_cast<std::size_t>(n) >= 255) return codes::kReplicateTooLong;
  char buf[256];
  for (int i = 0; i < n; ++i)
    std::memcpy(buf + static_cast<std::size_t>(i) * t.size(), t.data(), t.size());
  o.SetText({buf, t.size() * static_cast<std::size_t>(n)});
  return Status();
}

Status Asc(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  // Read as unsigned, so byte 200 answers 200 and not -56. Empty text answers 0.
  o.SetNumber(t.empty() ? 0 : static_cast<unsigned char>(t[0]));
  return Status();
}

Status Chr(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  TRY_ASSIGN(k, ToUnsigned32(n));
  if (k > 255) return codes::kChrRange;
  const char c = static_cast<char>(k);
  // The length is given explicitly, so code 0 yields a text of one zero byte and not an empty one.
  o.SetText({&c, 1});
  return Status();
}

// Looks at the first character only. Kind 0 accepts any ASCII letter, 1 upper case and 2 lower
// case; empty text is false for all three.
template <int kKind>
Status CharClass(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  const char c = t.empty() ? 0 : t[0];
  const bool up = c >= 'A' && c <= 'Z', low = c >= 'a' && c <= 'z';
  o.SetLogical(kKind == 0 ? (up || low) : kKind == 1 ? up : low);
  return Status();
}

// Codes the first word after leading blanks as its first letter plus digits, and stops at the
// first non-letter. Short codes are filled with zeros up to 4 characters, but long ones are not
// cut: "Robert" gives R163 and "Pfister" gives P1236. Text that does not begin with a letter gives
// "0000".
Status Soundex(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  static constexpr char kDigit[27] = "01230120022455012623010202";
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  char buf[256];
  std::size_t n = 0;
  if (i < t.size() && ((Up(t[i]) >= 'A' && Up(t[i]) <= 'Z'))) {
    const char first = Up(t[i]);
    buf[n++] = first;
    char prev = first;  // the first letter itself counts as the previous one
    for (++i; i < t.size(); ++i) {
      const char c = Up(t[i]);
      if (c < 'A' || c > 'Z') break;
      const char d = kDigit[c - 'A'];
      // Letters coded 0 write nothing but reset prev, so equal digits on both sides of such a
      // letter are both written.
      if (d == '0') {
        prev = '0';
        continue;
      }
      if (d != prev) buf[n++] = d;
      prev = d;
    }
  }
  while (n < 4) buf[n++] = '0';
  o.SetText({buf, n});
  return Status();
}

// Maps a value so that ascending order of the results is descending order of the originals, by
// negating numbers and dates and inverting logicals.
Status Descend(Run&, const Args& a, Out& o) {
  if (!HasArg(a, 0)) return codes::kMissingArgument;
  const Item& v = a.items[0];
  switch (v.type) {
    case 'N':
      o.SetNumber(-v.num);
      return Status();
    case 'D':
      o.SetDate(-v.num);
      return Status();
    case 'L':
      o.SetLogical(!v.logical);
      return Status();
    case 'B': {
      // Each byte is negated modulo 256: "A" (65) becomes 191 and "B" (66) becomes 190, which
      // reverses their order. Byte 0 stays 0.
      char buf[256];
      for (int i = 0; i < v.len; ++i)
        buf[i] = static_cast<char>(-static_cast<int>(v.text[i]) & 0xFF);
      o.SetText({buf, v.len});
      return Status();
    }
    default:
      return ErrorCode::kInvalidElementType;
  }
}

// Converts the number at the front of the text and ignores what follows: "12.5AB" gives 12.5. Only
// a sign, digits and dots are copied for strtod, so exponents and its other forms stay out: "1E5"
// gives 1. Text without a number gives 0.
Status Val(Run&, const Args& a, Out& o) {
  if (!HasArg(a, 0)) return codes::kMissingArgument;
  if (a.items[0].type != 'B') return codes::kTypeMismatch;
  const std::string_view t = a.items[0].view();
  char buf[256];
  std::size_t i = 0, n = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) buf[n++] = t[i++];
  while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) buf[n++] = t[i++];
  buf[n] = 0;
  o.SetNumber(n == 0 ? 0.0 : std::strtod(buf, nullptr));
  return Status();
}

// Compiles the text as an expression, evaluates it and reports the type of its value as a letter.
// A failure to compile or evaluate is itself an answer, "U" or "UE", and not an error of this
// function.
Status Type(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  std::array<std::uint8_t, kMacroRecordSize> record{};
  RunMemory& m = run.memory;
  // Evaluation works on the run's own call state, so a copy is kept and put back afterwards,
  // whether the evaluation succeeded or not.
  const auto saved_calls = m.calls;
  const int saved_count = m.call_count;
  auto view = CompileText(run, t, record, CompileContext::kValue);
  Status s = view.status();
  Item item;
  if (view.ok()) {
    // The compiled record becomes the current one during evaluation. Nothing between here and the
    // swap back may return early, or the program would continue with the wrong record.
    const RecordView saved = SwapView(run, *view);
    ValueList values;
    s = EvaluateRecord(run, *view, values);
    if (s.ok() && values.count != 1) s = ErrorCode::kInvalidInstructionFormat;
    if (s.ok()) s = ResolveItem(run, values.refs[0], item);
    SwapView(run, saved);
    m.calls = saved_calls;
    m.call_count = saved_count;
  }
  if (!s.ok()) {
    const int n = s.number();
    o.SetText(n == 1221 || n == 1223 || n == 1225 ? "UE" : "U");
    return Status();
  }
  switch (item.type) {
    case 'B':
      o.SetText("C");
      break;
    case 'N':
      o.SetText("N");
      break;
    case 'D':
      o.SetText("D");
      break;
    case 'L':
      o.SetText("L");
      break;
    case 'M':
      o.SetText("M");
      break;
    case 'W':
      o.SetText("A");
      break;
    default:
      o.SetText("U");
      break;
  }
  return Status();
}

// NumericBuiltinOf recognizes Abs, Int and Mod by their function addresses, so wrapping or
// replacing one of them at registration changes its answer.
Status Abs(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  o.SetNumber(AbsOf(n));
  return Status();
}
Status Int(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  o.SetNumber(IntOf(n));
  return Status();
}
Status Floor(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  o.SetNumber(std::floor(n));
  return Status();
}
Status Ceiling(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(n, ArgNumber(a, 0));
  o.SetNumber(std::ceil(n));
  return Status();
}

Status Mod(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  TRY_ASSIGN(y, ArgNumber(a, 1));
  double v = 0;
  Status s = ModOf(x, y, run.memory.settings.divide_error, v);
  if (!s.ok()) return s;
  o.SetNumber(v);
  return Status();
}

// An exact comparison; -0 counts below +0.
bool ExactLess(double a, double b) {
  // The operator < treats both zeros as equal, so the sign bit has to decide. Min of +0 and -0 is
  // therefore -0, and Max is +0, in either argument order.
  if (a == 0 && b == 0) return std::signbit(a) && !std::signbit(b);
  return a < b;
}
Status Min(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  TRY_ASSIGN(y, ArgNumber(a, 1));
  o.SetNumber(ExactLess(x, y) ? x : y);
  return Status();
}
Status Max(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  TRY_ASSIGN(y, ArgNumber(a, 1));
  o.SetNumber(ExactLess(y, x) ? x : y);
  return Status();
}
Status Exp(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  o.SetNumber(std::exp(x));
  return Status();
}
Status Log(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  // Written as a negation so that NaN is refused along with zero and negative numbers.
  if (!(x > 0)) return codes::kLogDomain;
  o.SetNumber(std::log(x));
  return Status();
}
Status Sqrt(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  if (x < 0) return codes::kSqrtNegative;
  o.SetNumber(std::sqrt(x));
  return Status();
}
Status Isint(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  o.SetLogical(x == std::trunc(x));
  return Status();
}
Status Empty(Run&, const Args& a, Out& o) {
  if (!HasArg(a, 0)) return codes::kMissingArgument;
  const Item& v = a.items[0];
  switch (v.type) {
    case 'L':
      o.SetLogical(!v.logical);
      return Status();
    case 'N':
      // Only +0 counts as empty; -0 does not.
      o.SetLogical(v.num == 0 && !std::signbit(v.num));
      return Status();
    case 'D':
      o.SetLogical(v.num == kBlankDate);
      return Status();
    case 'B': {
      bool e = true;
      // Blanks, carriage returns and tabs count as empty, while a line feed counts as content.
      // Text of length 0 is empty, because e starts out true.
      for (char c : v.view()) e = e && (c == ' ' || c == '\r' || c == '\t');
      o.SetLogical(e);
      return Status();
    }
    default:
      return ErrorCode::kWrongInputType;
  }
}
// Gives eight digits of the 32-bit two's complement form: 255 is 000000FF and -1 is FFFFFFFF.
Status Dec2hex(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  TRY_ASSIGN(n, ToSigned32(x));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<std::uint32_t>(n));
  o.SetText(buf);
  return Status();
}
// Reads hex digits after leading blanks up to the first other character, so "1G" gives 1.
Status Hex2dec(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  std::uint32_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = Up(t[i]);
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0) break;
    // Beyond eight digits the oldest ones are shifted out, so the last eight read count.
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  // Read back as signed, the counterpart of Dec2hex: "FFFFFFFF" gives -1.
  o.SetNumber(static_cast<double>(static_cast<std::int32_t>(v)));
  return Status();
}

// Codes are kept in upper case, because StateName folds only the text it is given.
constexpr struct {
  const char* code;
  const char* name;
} kStates[] = {
    {"AL", "Alabama"},        {"AK", "Alaska"},
    {"AR", "Arkansas"},       {"AZ", "Arizona"},
    {"CA", "California"},     {"CO", "Colorado"},
    {"CT", "Connecticut"},    {"DC", "District of Columbia"},
    {"DE", "Deleware"},       {"FL", "Florida"},
    {"GA", "Georgia"},        {"HI", "Hawaii"},
    {"ID", "Idaho"},          {"IL", "Illinois"},
    {"IN", "Indiana"},        {"IA", "Iowa"},
    {"KS", "Kansas"},         {"KY", "Kentucky"},
    {"LA", "Louisiana"},      {"ME", "Maine"},
    {"MD", "Maryland"},       {"MA", "Massachusetts"},
    {"MI", "Michigan"},       {"MN", "Minnesota"},
    {"MS", "Mississippi"},    {"MO", "Missouri"},
    {"MT", "Montana"},        {"NE", "Nebraska"},
    {"NV", "Nevada"},         {"NH", "New Hampshire"},
    {"NJ", "New Jersey"},     {"NM", "New Mexico"},
    {"NY", "New York"},       {"NC", "North Carolina"},
    {"ND", "North Dakota"},   {"OH", "Ohio"},
    {"OK", "Oklahoma"},       {"OR", "Oregon"},
    {"PA", "Pennsylvania"},   {"RI", "Rhode Island"},
    {"SC", "South Carolina"}, {"SD", "South Dakota"},
    {"TN", "Tennessee"},      {"TX", "Texas"},
    {"UT", "Utah"},           {"VT", "Vermont"},
    {"VA", "Virginia"},       {"WA", "Washington"},
    {"WV", "West Virginia"},  {"WI", "Wisconsin"},
    {"WY", "Wyoming"},
};
// Searches the table without regard to case and returns nullptr for an unknown code, which Isstate
// turns into false and Statename into empty text.
const char* StateName(std::string_view t) {
  if (t.size() != 2) return nullptr;
  for (const auto& s : kStates)
    if (s.code[0] == Up(t[0]) && s.code[1] == Up(t[1])) return s.name;
  return nullptr;
}
Status Isstate(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  o.SetLogical(StateName(t) != nullptr);
  return Status();
}
Status Statename(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(t, ArgText(a, 0));
  const char* n = StateName(t);
  o.SetText(n == nullptr ? "" : n);
  return Status();
}

Status Version(Run&, const Args&, Out& o) {
  o.SetText("NALO Version 1.2.10");
  return Status();
}
Status Fkmax(Run&, const Args&, Out& o) {
  o.SetNumber(9);
  return Status();
}
Status Fklabel(Run&, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  char buf[16] = "";
  // Label n names key n + 1, so 1 gives F2 and 9 gives F10. Fractions and numbers outside 1 to 9
  // leave the buffer empty.
  if (x >= 1 && x <= 9 && x == std::trunc(x))
    std::snprintf(buf, sizeof buf, "F%d", static_cast<int>(x) + 1);
  o.SetText(buf);
  return Status();
}
Status Iscolor(Run&, const Args&, Out& o) {
  o.SetLogical(false);
  return Status();
}
Status Access(Run&, const Args&, Out& o) {
  o.SetNumber(0);
  return Status();
}
Status Path(Run&, const Args&, Out&) { return ErrorCode::kUnimplementedFunction; }
Status Procline(Run& run, const Args&, Out& o) {
  o.SetNumber(run.record.line);
  return Status();
}

// The caller's user record.
const std::uint8_t* User(Run& run) { return run.module->header->user_record; }
// Reads from offset at up to a zero byte. The limit is an offset into the record and not a length,
// so it must grow along with at.
std::string_view UserString(const std::uint8_t* u, int at, int limit) {
  int n = 0;
  while (at + n < limit && u[at + n] != 0) ++n;
  return {reinterpret_cast<const char*>(u + at), static_cast<std::size_t>(n)};
}
Status Uname(Run& run, const Args&, Out& o) {
  // There may be no user record. Each function that reads it tests for null and answers with empty
  // text, 0, false or unset bits.
  const std::uint8_t* u = User(run);
  o.SetText(u == nullptr ? "" : UserString(u, 0, 50));
  return Status();
}
Status Ulocation(Run& run, const Args&, Out& o) {
  const std::uint8_t* u = User(run);
  if (u == nullptr) {
    o.SetText("");
    return Status();
  }
  const std::string_view name = UserString(u, 0, 50);
  // Name and location share the first 50 bytes, and the location starts behind the name's zero
  // byte: after a 3-character name it begins at offset 4. A name that fills all 50 bytes leaves no
  // location.
  o.SetText(name.size() >= 50 ? "" : UserString(u, static_cast<int>(name.size()) + 1, 50));
  return Status();
}
Status Unotes(Run& run, const Args&, Out& o) {
  const std::uint8_t* u = User(run);
  o.SetText(u == nullptr ? "" : UserString(u, 170, 170 + 64));
  return Status();
}
// Answers one byte of the user record as a number. The offset is a template argument, so each
// registered offset becomes its own handler.
template <int kAt>
Status UserByte(Run& run, const Args&, Out& o) {
  const std::uint8_t* u = User(run);
  o.SetNumber(u == nullptr ? 0 : u[kAt]);
  return Status();
}
Status Umore(Run& run, const Args&, Out& o) {
  const std::uint8_t* u = User(run);
  // Zero stays 0 and other values are reported one higher: 23 gives 24.
  o.SetNumber(u == nullptr || u[169] == 0 ? 0 : u[169] + 1);
  return Status();
}
template <int kBit>
Status UserFlag(Run& run, const Args&, Out& o) {
  const std::uint8_t* u = User(run);
  o.SetLogical(u != nullptr && (u[62] & (1 << kBit)) != 0);
  return Status();
}
Status Uauth(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(x, ArgNumber(a, 0));
  static constexpr int kAt[] = {59, 60, 128, 129};
  // Tests the range before narrowing and refuses NaN as well. The test after narrowing protects
  // the index into kAt, whatever ToSigned16 makes of a fraction such as 4.9.
  if (!(x >= 1 && x < 5)) return ErrorCode::kInputOutOfRange;
  TRY_ASSIGN(n, ToSigned16(x));
  if (n < 1 || n > 4) return ErrorCode::kInputOutOfRange;
  const std::uint8_t* u = User(run);
  const std::uint8_t b = u == nullptr ? 0 : u[kAt[n - 1]];
  char buf[8];
  // The highest bit comes first: 0xA0 shows as "X.X.....".
  for (int i = 0; i < 8; ++i) buf[i] = (b & (0x80 >> i)) ? 'X' : '.';
  o.SetText({buf, 8});
  return Status();
}
Status Uline(Run& run, const Args&, Out& o) {
  const int line = run.line;
  if (run.switches.alt_uline) {
    const char c = static_cast<char>(line < 10 ? '0' + line : 'A' + line - 10);
    o.SetText({&c, 1});
    return Status();
  }
  const char buf[2] = {static_cast<char>('0' + (line / 10) % 10),
                       static_cast<char>('0' + line % 10)};
  o.SetText({buf, 2});
  return Status();
}
Status Opdata(Run& run, const Args&, Out& o) {
  o.SetText({run.tail.data(), run.tail_size});
  return Status();
}

// Arrays. Positions are 1-based; the range is cut at the array's end.
struct ArrayRange {
  // Offset of the array block in the pool. The block has one leading byte, a 16-bit element count,
  // and then a 2-byte pointer for each element.
  std::uint16_t block = 0;
  int count = 0;  // elements of the array
  int start = 0, n = 0;
  bool valid = false;
};
// Works out the elements an array function should handle; the optional count is the argument after
// start_arg. A wrong type, an unreadable number or a start outside the array gives valid = false
// and no error, and the callers then return without touching the array.
ArrayRange RangeOf(Run& run, const Args& a, int start_arg) {
  ArrayRange r;
  if (!HasArg(a, 0) || a.items[0].type != 'W') return r;
  r.block = a.items[0].ref;
  r.count = Load16(run.memory.pool.data() + r.block + 1);
  int start = 1, n = r.count;
  if (HasArg(a, start_arg)) {
    auto s = ArgCount(a, start_arg);
    if (!s.ok()) return r;
    start = *s;
    n = r.count - start + 1;
  }
  if (HasArg(a, start_arg + 1)) {
    auto c = ArgCount(a, start_arg + 1);
    if (!c.ok()) return r;
    n = *c;
  }
  if (start <= 0 || n <= 0 || start > r.count) return r;
  // With 10 elements, start 8 and count 5, the end would be 12, so n becomes 3.
  if (start + n - 1 > r.count) n = r.count - start + 1;
  r.start = start;
  r.n = n;
  r.valid = true;
  return r;
}

std::uint16_t ElementPtr(Run& run, std::uint16_t block, int index) {
  // Element 1 is at block + 3. The index is not checked here, so callers must keep it between 1
  // and the element count.
  return Load16(run.memory.pool.data() + block + 3 + 2 * (index - 1));
}

// Values of different types are unequal and not an error. Text follows the run's exact setting,
// unlike the sort order, which compares bytes.
bool ItemsEqual(Run& run, const Item& e, const Item& v) {
  if (e.type != v.type) return false;
  switch (e.type) {
    case 'N':
    case 'D':
      return CompareNumbers(e.num, v.num) == 0;
    case 'B':
      return CompareText(e.view(), v.view(), run.memory.settings.exact) == 0;
    case 'L':
      return e.logical == v.logical;
    default:
      return false;
  }
}

Status Ascan(Run& run, const Args& a, Out& o) {
  if (!HasArg(a, 1)) return codes::kMissingArgument;
  const ArrayRange r = RangeOf(run, a, 2);
  // Set in advance, so an invalid range and an unsuccessful search both answer 0. A match answers
  // the position in the whole array, not within the searched range.
  o.SetNumber(0);
  if (!r.valid) return Status();
  for (int i = r.start; i < r.start + r.n; ++i) {
    const std::uint16_t p = ElementPtr(run, r.block, i);
    if (p == kNoValue) continue;
    if (ItemsEqual(run, ItemFromStored(run.memory.pool.data() + p), a.items[1])) {
      o.SetNumber(i);
      return Status();
    }
  }
  return Status();
}

// Element order for the sorts: type letter, then value; undefined last.
int OrderOf(Run& run, std::uint16_t pa, std::uint16_t pb) {
  // Two undefined elements count as equal, so that the sort does not keep swapping them.
  if (pa == kNoValue || pb == kNoValue) return pa == pb ? 0 : pa == kNoValue ? 1 : -1;
  const Item x = ItemFromStored(run.memory.pool.data() + pa);
  const Item y = ItemFromStored(run.memory.pool.data() + pb);
  if (x.type != y.type) return x.type < y.type ? -1 : 1;
  switch (x.type) {
    case 'N':
    case 'D':
      return CompareNumbers(x.num, y.num);
    case 'L':
      return x.logical == y.logical ? 0 : x.logical ? 1 : -1;
    case 'B': {
      // Compares the common length first; if that is equal, the shorter text comes first, so "AB"
      // precedes "ABC".
      const int c = std::memcmp(x.text, y.text, x.len < y.len ? x.len : y.len);
      if (c != 0) return c < 0 ? -1 : 1;
      return x.len == y.len ? 0 : x.len < y.len ? -1 : 1;
    }
    default:
      return 0;
  }
}

// A bubble sort that exchanges the element pointers and leaves the stored values in place. 3, 1, 2
// becomes 1, 2, 3 in the first pass, and a second pass without a swap ends the loop.
template <bool kDescending>
Status Asort(Run& run, const Args& a, Out& o) {
  // The result is false whether or not anything was sorted, so it says nothing about success.
  o.SetLogical(false);
  const ArrayRange r = RangeOf(run, a, 1);
  if (!r.valid) return Status();
  std::uint8_t* base = run.memory.pool.data() + r.block + 3;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = r.start; i < r.start + r.n - 1; ++i) {
      std::uint8_t* pa = base + 2 * (i - 1);
      std::uint8_t* pb = pa + 2;
      const std::uint16_t x = Load16(pa), y = Load16(pb);
      int c = OrderOf(run, x, y);
      // Only defined pairs are reversed, which keeps undefined elements last in descending order
      // too.
      if (kDescending && x != kNoValue && y != kNoValue) c = -c;
      // Equal elements must not be swapped: they would keep their places otherwise, and swapping
      // them would keep the outer loop running forever.
      if (c > 0) {
        std::uint8_t t[2] = {pa[0], pa[1]};
        pa[0] = pb[0];
        pa[1] = pb[1];
        pb[0] = t[0];
        pb[1] = t[1];
        swapped = true;
      }
    }
  }
  return Status();
}

// Assigns a value to element `index` of the array named by `ref`.
Status SetElement(Run& run, std::uint16_t name, int index, const Item& v) {
  Item q;
  // The item describes a place, name plus index, and not a value. It is stored as a temporary
  // because Assign takes its target as a reference.
  q.type = 'Q';
  q.num = index;
  q.ref = name;
  auto t = StoreTemp(run, q);
  if (!t.ok()) return t.status();
  return Assign(run, *t, v);
}

Status Afill(Run& run, const Args& a, Out& o) {
  if (!HasArg(a, 1)) return codes::kMissingArgument;
  o.SetLogical(false);
  const ArrayRange r = RangeOf(run, a, 2);
  // Elements are assigned through the array's name, so an argument without a reference is left
  // alone.
  if (!r.valid || a.refs[0] == 0) return Status();
  for (int i = r.start; i < r.start + r.n; ++i) {
    Status s = SetElement(run, a.refs[0], i, a.items[1]);
    // Elements filled before the failure keep their new value.
    if (!s.ok()) return s;
  }
  return Status();
}

// Copies one element pointer over another without freeing anything, so the caller must already
// have saved or copied the pointer being overwritten.
void ShiftElements(Run& run, std::uint16_t block, int from, int to) {
  std::uint8_t* base = run.memory.pool.data() + block + 3;
  std::memmove(base + 2 * (to - 1), base + 2 * (from - 1), 2);
}

// Deletes or inserts at position n while the array keeps its size. For A, B, C, D and n = 2,
// deleting gives A, C, D, undefined and drops B; inserting gives A, undefined, B, C and drops D. A
// position outside the array changes nothing.
template <bool kInsert>
Status AdelAins(Run& run, const Args& a, Out& o) {
  o.SetLogical(false);
  if (!HasArg(a, 0) || a.items[0].type != 'W') return Status();
  TRY_ASSIGN(n, ArgCount(a, 1));
  std::uint16_t block = a.items[0].ref;
  const int count = Load16(run.memory.pool.data() + block + 1);
  if (n < 1 || n > count) return Status();
  // The dropped element's value is freed; the pointers shift.
  const int dropped = kInsert ? count : n;
  // Must be read before the shift overwrites this slot, or the value could no longer be freed.
  const std::uint16_t gone = ElementPtr(run, block, dropped);
  if (kInsert) {
    // Runs from the end downwards so that each pointer is copied before it is overwritten; the
    // delete below runs upwards for the same reason.
    for (int i = count; i > n; --i) ShiftElements(run, block, i - 1, i);
    // The opened slot still holds the pointer that was just moved up. Without this reset two
    // elements would share one value.
    std::memset(run.memory.pool.data() + block + 3 + 2 * (n - 1), 0xFF, 2);
  } else {
    for (int i = n; i < count; ++i) ShiftElements(run, block, i + 1, i);
    std::memset(run.memory.pool.data() + block + 3 + 2 * (count - 1), 0xFF, 2);
  }
  // Freed last, when no element refers to the value any more.
  if (gone != kNoValue) FreeValue(run, gone);
  return Status();
}

// The arguments are source, target, optional source start and count, and optional target start.
// Copying stops at the end of the source range or of the target, whichever comes first: elements 3
// to 5 copied to position 4 of a 5-element target move only two values.
Status Acopy(Run& run, const Args& a, Out& o) {
  o.SetLogical(false);
  if (!HasArg(a, 1) || a.items[1].type != 'W' || a.refs[1] == 0) return Status();
  const ArrayRange r = RangeOf(run, a, 2);
  if (!r.valid) return Status();
  int dst = 1;
  if (HasArg(a, 4)) {
    TRY_ASSIGN(d, ArgCount(a, 4));
    dst = d;
  }
  const int dst_count = Load16(run.memory.pool.data() + a.items[1].ref + 1);
  if (dst < 1) return Status();
  for (int i = 0; i < r.n && dst + i <= dst_count; ++i) {
    // Re-read: assignments move values.
    Item src;
    Item index = Item::Number(r.start + i);
    Status s = ReadArrayElement(run, a.refs[0], index, src);
    // Undefined source elements are skipped, so the target keeps its old value at that position.
    if (s.code() == codes::kUndefinedElement) continue;
    if (!s.ok()) return s;
    // Text is copied out of the pool first, because the assignment may move the bytes that
    // src.text points to.
    std::array<std::uint8_t, 256> copy{};
    if (src.type == 'B') {
      std::memcpy(copy.data(), src.text, src.len);
      src.text = copy.data();
    }
    s = SetElement(run, a.refs[1], dst + i, src);
    if (!s.ok()) return s;
  }
  return Status();
}

}  // namespace

// Tells a caller whether a handler is one of three numeric functions, by comparing function
// addresses; any other handler gives kNone.
NumericBuiltin NumericBuiltinOf(FunctionHandler handler) {
  if (handler == Abs) return NumericBuiltin::kAbs;
  if (handler == Int) return NumericBuiltin::kInt;
  if (handler == Mod) return NumericBuiltin::kMod;
  return NumericBuiltin::kNone;
}

// Connects function codes with the handlers above. A handler that is not listed here cannot be
// reached by its code, so a new function needs a line in this list as well as its row in the
// function table.
void RegisterCoreFunctions() {
  auto R = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  R(FunctionCode::kLen, Len);
  R(FunctionCode::kLeft, Left);
  R(FunctionCode::kRight, Right);
  R(FunctionCode::kSubstr, Substr);
  R(FunctionCode::kStuff, Stuff);
  R(FunctionCode::kAt, At);
  R(FunctionCode::kRat, Rat);
  R(FunctionCode::kUpper, MapText<Up>);
  R(FunctionCode::kLower, MapText<Low>);
  R(FunctionCode::kTrim, Trim);
  R(FunctionCode::kRtrim, Trim);
  R(FunctionCode::kLtrim, Ltrim);
  R(FunctionCode::kLjust, Ljust);
  R(FunctionCode::kRjust, Rjust);
  R(FunctionCode::kCapfirst, Capfirst);
  R(FunctionCode::kCrtrim, Crtrim);
  R(FunctionCode::kHardcr, Hardcr);
  R(FunctionCode::kSpace, Space);
  R(FunctionCode::kReplicate, Replicate);
  R(FunctionCode::kAsc, Asc);
  R(FunctionCode::kChr, Chr);
  R(FunctionCode::kIsalpha, CharClass<0>);
  R(FunctionCode::kIsupper, CharClass<1>);
  R(FunctionCode::kIslower, CharClass<2>);
  R(FunctionCode::kSoundex, Soundex);
  R(FunctionCode::kDescend, Descend);
  R(FunctionCode::kVal, Val);
  R(FunctionCode::kType, Type);
  R(FunctionCode::kAbs, Abs);
  R(FunctionCode::kInt, Int);
  R(FunctionCode::kFloor, Floor);
  R(FunctionCode::kCeiling, Ceiling);
  R(FunctionCode::kMod, Mod);
  R(FunctionCode::kMin, Min);
  R(FunctionCode::kMax, Max);
  R(FunctionCode::kExp, Exp);
  R(FunctionCode::kLog, Log);
  R(FunctionCode::kSqrt, Sqrt);
  R(FunctionCode::kIsint, Isint);
  R(FunctionCode::kEmpty, Empty);
  R(FunctionCode::kDec2hex, Dec2hex);
  R(FunctionCode::kHex2dec, Hex2dec);
  R(FunctionCode::kIsstate, Isstate);
  R(FunctionCode::kStatename, Statename);
  R(FunctionCode::kVersion, Version);
  R(FunctionCode::kFkmax, Fkmax);
  R(FunctionCode::kFklabel, Fklabel);
  R(FunctionCode::kIscolor, Iscolor);
  R(FunctionCode::kAccess, Access);
  R(FunctionCode::kPath, Path);
  R(FunctionCode::kProcline, Procline);
  R(FunctionCode::kUname, Uname);
  R(FunctionCode::kUlocation, Ulocation);
  R(FunctionCode::kUnotes, Unotes);
  // The template arguments here and in UserFlag are positions in the user record, a byte offset or
  // a bit number, and must follow its layout.
  R(FunctionCode::kUpriv, UserByte<58>);
  R(FunctionCode::kUwidth, UserByte<63>);
  R(FunctionCode::kUmore, Umore);
  R(FunctionCode::kUansi, UserFlag<1>);
  R(FunctionCode::kUibmg, UserFlag<0>);
  R(FunctionCode::kUauth, Uauth);
  R(FunctionCode::kUline, Uline);
  R(FunctionCode::kOpdata, Opdata);
  R(FunctionCode::kAscan, Ascan);
  R(FunctionCode::kAsort, Asort<false>);
  R(FunctionCode::kAdsort, Asort<true>);
  R(FunctionCode::kAfill, Afill);
  R(FunctionCode::kAdel, AdelAins<false>);
  R(FunctionCode::kAins, AdelAins<true>);
  R(FunctionCode::kAcopy, Acopy);
}

}  // namespace runtime
