// The functions of the low-level files: FERROR, FLEN, FMAXLEN and the FB
// buffer functions FBEXTRACT, FBINSERT, FBFILL, FBMOVE. Positions are
// 1-based; a start left out is 1 and a start of 0 counts as 1.
#include <cstdint>
#include <optional>

#include "format/function_codes.h"
#include "runtime/core/expression.h"
#include "runtime/core/lowfile.h"
#include "runtime/module/file_verbs.h"

namespace runtime {
namespace {

using format::FunctionCode;
using format::Result;
using format::Status;
using Args = FunctionArgs;
using Out = FunctionOut;

// Expands to several statements and declares both var and var_r in the enclosing block. It
// therefore needs braces under an if, and a name can be used only once per block. On failure the
// calling function returns the status at once.
#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

// A file number argument; a value outside the int range is no file.
Result<int> NumberArg(const Args& a, int i) {
  // Only the range is forgiven: 3000000000 becomes 0, but an error from ArgNumber still ends the
  // function.
  TRY_ASSIGN(n, ArgNumber(a, i));
  auto w = ToSigned32(n);
  return w.ok() ? static_cast<int>(*w) : 0;
}

// Unlike NumberArg, a value outside the 32-bit range is an error here. The result is widened to 64
// bits, so adding a start and a count cannot overflow.
Result<std::int64_t> WholeArg(const Args& a, int i) {
  TRY_ASSIGN(n, ArgNumber(a, i));
  TRY_ASSIGN(w, ToSigned32(n));
  return std::int64_t{w};
}

// Keeps an argument left out apart from a given 0: the first gives an empty optional, the second
// an optional holding 0.
Result<std::optional<std::int64_t>> OptionalArg(const Args& a, int i) {
  if (!HasArg(a, i)) return std::optional<std::int64_t>();
  TRY_ASSIGN(w, WholeArg(a, i));
  return std::optional<std::int64_t>(w);
}

// The span borrows the bytes that ArgText returned and copies none.
Result<std::span<const std::uint8_t>> TextArg(const Args& a, int i) {
  TRY_ASSIGN(t, ArgText(a, i));
  return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
}

// FERROR([number])
Status Ferror(Run& run, const Args& a, Out& o) {
  // LowFiles is built anew for each call over the state in FileLineOf(run), so what must last
  // between calls lives there. The host is a local that has to outlive it.
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  // Stays empty without an argument, so Error can tell FERROR() from FERROR(0).
  std::optional<int> number;
  if (HasArg(a, 0)) {
    TRY_ASSIGN(n, NumberArg(a, 0));
    number = n;
  }
  o.SetNumber(files.Error(number));
  return Status();
}

// FLEN(number)
Status Flen(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(n, NumberArg(a, 0));
  RunLowFileHost host(run);
  o.SetNumber(LowFiles(FileLineOf(run), host).Length(n));
  return Status();
}

// FMAXLEN()
Status Fmaxlen(Run& run, const Args&, Out& o) {
  RunLowFileHost host(run);
  o.SetNumber(LowFiles(FileLineOf(run), host).MaxLength());
  return Status();
}

// FBEXTRACT(number, start [, count]): a result of 255 or more bytes is "****".
Status Fbextract(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(n, NumberArg(a, 0));
  std::int64_t start = 1;
  if (HasArg(a, 1)) {
    TRY_ASSIGN(s, WholeArg(a, 1));
    start = s;
  }
  TRY_ASSIGN(count, OptionalArg(a, 2));
  RunLowFileHost host(run);
  LowFiles files(FileLineOf(run), host);
  TRY_ASSIGN(bytes, files.Extract(n, start, count));
  // The longest text returned is 254 bytes; from 255 on the caller gets the four stars and no
  // status error.
  if (bytes.size() >= 255) {
    o.SetText("****");
    return Status();
  }
  // The bytes are copied into the caller's output because the item is built over that buffer,
  // which outlives the locals here.
  for (std::size_t i = 0; i < bytes.size(); ++i) o.text[i] = bytes[i];
  o.item = Item::Text(o.text.data(), static_cast<int>(bytes.size()));
  return Status();
}

// FBINSERT(number, start, text [, count])
Status Fbinsert(Run& run, const Args& a, Out& o) {
  // All arguments are read before Insert is called, so a bad one returns with the file's buffer
  // unchanged.
  TRY_ASSIGN(n, NumberArg(a, 0));
  TRY_ASSIGN(start, WholeArg(a, 1));
  TRY_ASSIGN(text, TextArg(a, 2));
  TRY_ASSIGN(count, OptionalArg(a, 3));
  RunLowFileHost host(run);
  TRY_ASSIGN(r, LowFiles(FileLineOf(run), host).Insert(n, start, text, count));
  o.SetNumber(static_cast<double>(r));
  return Status();
}

// FBFILL(number, start [, text [, count]])
Status Fbfill(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(n, NumberArg(a, 0));
  TRY_ASSIGN(start, WholeArg(a, 1));
  // An omitted text stays an empty span, so Fill cannot tell it from an empty string passed by the
  // caller. A count can only follow a text, as it is the fourth argument.
  std::span<const std::uint8_t> text;
  if (HasArg(a, 2)) {
    TRY_ASSIGN(t, TextArg(a, 2));
    text = t;
  }
  TRY_ASSIGN(count, OptionalArg(a, 3));
  RunLowFileHost host(run);
  TRY_ASSIGN(r, LowFiles(FileLineOf(run), host).Fill(n, start, text, count));
  o.SetNumber(static_cast<double>(r));
  return Status();
}

// FBMOVE(target, target start, source, source start [, count])
Status Fbmove(Run& run, const Args& a, Out& o) {
  // The target pair comes before the source pair, and Move takes them in the same order; swapping
  // them would copy the wrong way.
  TRY_ASSIGN(target, NumberArg(a, 0));
  TRY_ASSIGN(ts, WholeArg(a, 1));
  TRY_ASSIGN(source, NumberArg(a, 2));
  TRY_ASSIGN(ss, WholeArg(a, 3));
  TRY_ASSIGN(count, OptionalArg(a, 4));
  RunLowFileHost host(run);
  TRY_ASSIGN(r, LowFiles(FileLineOf(run), host).Move(target, ts, source, ss, count));
  o.SetNumber(static_cast<double>(r));
  return Status();
}

}  // namespace

// The handlers are local to this file and are reached only through the codes registered here.
void RegisterFileFunctions() {
  auto R = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  R(FunctionCode::kFerror, Ferror);
  R(FunctionCode::kFlen, Flen);
  R(FunctionCode::kFmaxlen, Fmaxlen);
  R(FunctionCode::kFbextract, Fbextract);
  R(FunctionCode::kFbinsert, Fbinsert);
  R(FunctionCode::kFbfill, Fbfill);
  R(FunctionCode::kFbmove, Fbmove);
}

}  // namespace runtime
