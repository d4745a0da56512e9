// Functions over the caller's user record (ULPEEK, ULPOKE, ULREPLACE) and
// the run's place among the host's lines (NUSERS, NMYUSERS, DOSKAV), the
// program position (PROCNAME) and messages (ERROR, MESSAGE). Every change
// of the user record sets status bit 0 so that the host saves the record.
#include <cmath>
#include <cstring>

#include "format/function_codes.h"
#include "runtime/core/errors.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/naloom.h"
#include "runtime/core/run.h"
#include "runtime/core/shared_tables.h"
#include "runtime/core/value_codes.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::FunctionCode;
using format::Status;
using Args = FunctionArgs;
using Out = FunctionOut;

// Expands to three statements and returns the failed status from the enclosing function, so it
// needs a braced block and a variable name not yet used in that scope.
#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

constexpr int kUserSize = NALOOM_USER_RECORD_SIZE;
// The name and the location share these bytes at the start of the record: name, zero, location,
// zero.
constexpr int kNameLocationBytes = 50;
constexpr int kNotesAt = 170;
constexpr int kNotesBytes = 64;

// May give null, so each caller tests the pointer before it touches the record.
std::uint8_t* User(Run& run) { return run.module->header->user_record; }
void MarkChanged(Run& run) { run.module->header->status |= NALOOM_STATUS_USER_CHANGED; }

format::Result<int> Whole(const Args& a, int i) {
  TRY_ASSIGN(v, ArgNumber(a, i));
  return ToSigned32(v);
}

// Writes the highest bit first and adds no terminating zero, so callers pass the length 8
// themselves: 0xA1 gives "X.X....X".
void FlagText(std::uint8_t b, char out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = (b & (0x80 >> i)) != 0 ? 'X' : '.';
}
// Reverse of FlagText. Characters after the eighth are ignored, and any character but X or x, or a
// missing one, leaves its bit clear: "X.x" gives 0xA0.
std::uint8_t FlagByte(std::string_view t) {
  std::uint8_t b = 0;
  for (std::size_t i = 0; i < t.size() && i < 8; ++i)
    if (t[i] == 'X' || t[i] == 'x') b = static_cast<std::uint8_t>(b | (0x80 >> i));
  return b;
}

// ULPEEK(offset, kind [, length])
Status Ulpeek(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(at, Whole(a, 0));
  TRY_ASSIGN(kind, Whole(a, 1));
  if (at < 0 || at > 511 || kind < 1 || kind > 7) return ErrorCode::kInputOutOfRange;
  const std::uint8_t* u = User(run);
  // Reads zero when there is no record or the byte lies past its end, so the cases below need no
  // checks of their own before reading.
  auto byte = [&](int i) -> int { return u != nullptr && at + i < kUserSize ? u[at + i] : 0; };
  switch (kind) {
    case 1:
      o.SetNumber(byte(0));
      return Status();
    case 2:
      o.SetNumber(byte(0) | byte(1) << 8);
      return Status();
    case 3:
      o.SetNumber(byte(0) << 8 | byte(1));
      return Status();
    case 4:
      // The bytes are widened to unsigned before shifting, since a high byte of 0x80 or more
      // shifted by 24 would not fit a signed int. The result runs from 0 to 4294967295.
      o.SetNumber(static_cast<double>(
          static_cast<std::uint32_t>(byte(0)) | static_cast<std::uint32_t>(byte(1)) << 8 |
          static_cast<std::uint32_t>(byte(2)) << 16 | static_cast<std::uint32_t>(byte(3)) << 24));
      return Status();
    case 5: {
      char t[8];
      FlagText(static_cast<std::uint8_t>(byte(0)), t);
      o.SetText({t, 8});
      return Status();
    }
    case 6: {
      // Without a length one character is read. The upper limit of 254 keeps the copy inside the
      // local buffer.
      int n = 1;
      if (HasArg(a, 2)) {
        TRY_ASSIGN(l, Whole(a, 2));
        n = l;
      }
      if (n < 0) n = 0;
      if (n > 254) n = 254;
      if (at + n > kUserSize) n = kUserSize - at;
      char t[256];
      for (int i = 0; i < n; ++i) t[i] = static_cast<char>(byte(i));
      o.SetText({t, static_cast<std::size_t>(n)});
      return Status();
    }
    default: {  // 7: month, day, year - 1900 (the year byte signed)
      // A date takes three bytes, so from offset 510 on it would pass 511, the highest offset
      // accepted above.
      if (at > 509) {
        o.SetDate(kBlankDate);
        return Status();
      }
      const int year = 1900 + static_cast<std::int8_t>(byte(2));
      // Dates: the day number of a valid calendar date, else blank.
      const int m = byte(0), d = byte(1);
      if (m < 1 || m > 12 || d < 1 || d > 31) {
        o.SetDate(kBlankDate);
        return Status();
      }
      // Julian day number of the proleptic Gregorian date.
      const int aa = (14 - m) / 12, y = year + 4800 - aa, mm = m + 12 * aa - 3;
      const int days[] = {31, (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28,
                          31, 30,
                          31, 30,
                          31, 31,
                          30, 31,
                          30, 31};
      // Catches days that pass the rough test against 31, such as February 29 in 1900, which is no
      // leap year.
      if (d > days[m - 1]) {
        o.SetDate(kBlankDate);
        return Status();
      }
      // For January 1, 2000: aa = 1, y = 6799, mm = 10, so 1 + 306 + 2481635 + 1699 - 67 + 16 -
      // 32045 = 2451545.
      o.SetDate(d + (153 * mm + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
      return Status();
    }
  }
}

// ULPOKE(offset, kind, value [, length])
Status Ulpoke(Run& run, const Args& a, Out& o) {
  TRY_ASSIGN(at, Whole(a, 0));
  TRY_ASSIGN(kind, Whole(a, 1));
  if (at < 0 || at > 511 || kind < 1 || kind > 7) return ErrorCode::kInputOutOfRange;
  if (!HasArg(a, 2)) return codes::kMissingArgument;
  std::uint8_t* u = User(run);
  const Item& v = a.items[2];
  std::uint8_t bytes[256];
  int n = 0;
  // False is the answer for a number out of range, a missing record or bytes that do not fit;
  // these are no errors and leave the record alone. Only a bad argument gives an error status.
  o.SetLogical(false);
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4: {
      if (v.type != 'N') return ErrorCode::kWrongInputType;
      const double limit = kind == 1 ? 255 : kind == 4 ? 4294967295.0 : 65535;
      // Written as a negated range test so that a NaN fails it too and never reaches the cast,
      // which drops any fraction.
      if (!(v.num >= 0 && v.num <= limit)) return Status();
      const auto x = static_cast<std::uint32_t>(v.num);
      n = kind == 1 ? 1 : kind == 4 ? 4 : 2;
      // Stores the low byte first, as ULPEEK reads kinds 1, 2 and 4. Kind 3 then swaps its two
      // bytes: 0x1234 goes out as 34 12 for kind 2 and as 12 34 for kind 3.
      for (int i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(x >> (8 * i));
      if (kind == 3) std::swap(bytes[0], bytes[1]);
      break;
    }
    case 5:
      if (v.type != 'B') return ErrorCode::kWrongInputType;
      bytes[0] = FlagByte(v.view());
      n = 1;
      break;
    case 6: {
      if (v.type != 'B') return ErrorCode::kWrongInputType;
      n = v.len;
      if (HasArg(a, 3)) {
        TRY_ASSIGN(l, Whole(a, 3));
        // The length can only shorten the text. A negative or larger one is ignored, and nothing
        // is padded.
        if (l >= 0 && l < n) n = l;
      }
      std::memcpy(bytes, v.text, static_cast<std::size_t>(n));
      break;
    }
    default: {
      if (v.type != 'D') return ErrorCode::kWrongInputType;
      n = 3;
      // These zeros stay for a day number or year outside the ranges below; ULPEEK reads month 0
      // back as a blank date.
      bytes[0] = bytes[1] = bytes[2] = 0;
      if (v.num >= kFirstDay && v.num < kEndDay) {
        // Back from the day number to month, day and year.
        const long jd = static_cast<long>(v.num);
        // Undoes the sum in ULPEEK through 400-year and 4-year cycles. For 2451545: aa = 2483589,
        // b = 67, c = 36465, d = 99, e = 306, m = 10, which gives January 1, 2000.
        const long aa = jd + 32044, b = (4 * aa + 3) / 146097, c = aa - 146097 * b / 4;
        const long d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
        const int day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
        const int month = static_cast<int>(m + 3 - 12 * (m / 10));
        const int year = static_cast<int>(100 * b + d - 4800 + m / 10);
        // The stored year is one byte counted from 1900, so only offsets 0 to 255 fit.
        if (year >= 1900 && year <= 2155) {
          bytes[0] = static_cast<std::uint8_t>(month);
          bytes[1] = static_cast<std::uint8_t>(day);
          bytes[2] = static_cast<std::uint8_t>(year - 1900);
        }
      }
      break;
    }
  }
  // The value was built in a local buffer, so this one test covers every kind and the record is
  // written whole or not at all.
  if (u == nullptr || at + n > kUserSize) return Status();
  std::memcpy(u + at, bytes, static_cast<std::size_t>(n));
  MarkChanged(run);
  o.SetLogical(true);
  return Status();
}

// Length up to the first zero, or `limit` when there is none; it never reads beyond `limit`.
std::size_t CString(const std::uint8_t* p, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && p[n] != 0) ++n;
  return n;
}

// ULREPLACE(field, value [, flags]): the field is a bare name.
Status Ulreplace(Run& run, const Args& a, Out& o) {
  // The order of this table sets the case numbers below, counted from 1: UANSI is 1, UAUTH 6,
  // UNOTES the default. Move an entry only together with its case.
  static constexpr Keyword kFields[] = {{"UANSI", 4},  {"UIBMG", 4},     {"UPRIV", 4},
                                        {"UWIDTH", 4}, {"UMORE", 4},     {"UAUTH", 4},
                                        {"UNAME", 4},  {"ULOCATION", 4}, {"UNOTES", 4}};
  if (!HasArg(a, 1) || a.refs[0] == 0) return codes::kMissingArgument;
  TRY_ASSIGN(field, MatchKeyword(run, a.refs[0], kFields));
  // Only UAUTH takes a third argument: its second picks one of four flag bytes and its third holds
  // the flags.
  if (field != 6 && HasArg(a, 2)) return codes::kRtExtraArgument;
  std::uint8_t* u = User(run);
  if (u == nullptr) return ErrorCode::kSystemProblem;
  const Item& v = a.items[1];
  // Both ends of the range are allowed. Unlike ULPOKE, a number outside it is an error here.
  auto number = [&](double lo, double hi) -> format::Result<int> {
    if (v.type != 'N') return ErrorCode::kWrongInputType;
    if (!(v.num >= lo && v.num <= hi)) return ErrorCode::kInputOutOfRange;
    return static_cast<int>(v.num);
  };
  switch (field) {
    case 1:
    case 2: {
      if (v.type != 'L') return ErrorCode::kWrongInputType;
      const std::uint8_t bit = field == 1 ? 0x02 : 0x01;
      // Changes one bit and keeps the others in the byte. The run holds its own copy of the
      // setting, which must change with it.
      u[62] = static_cast<std::uint8_t>(v.logical ? (u[62] | bit) : (u[62] & ~bit));
      (field == 1 ? run.ansi : run.ibm_graphics) = v.logical;
      break;
    }
    case 3: {
      TRY_ASSIGN(n, number(0, 255));
      u[58] = static_cast<std::uint8_t>(n);
      break;
    }
    case 4: {
      TRY_ASSIGN(n, number(1, 255));
      u[63] = static_cast<std::uint8_t>(n);
      run.screen_width = n;
      break;
    }
    case 5: {
      TRY_ASSIGN(n, number(0, 255));
      // The record holds the length less one, with 0 kept as 0, while the run uses 24 for 0 or
      // anything longer: 50 stores 49 and gives 24 lines.
      u[169] = static_cast<std::uint8_t>(n == 0 ? 0 : n - 1);
      run.screen_length = n == 0 || n > 24 ? 24 : n;
      break;
    }
    case 6: {
      TRY_ASSIGN(i, number(1, 4));
      if (!HasArg(a, 2)) return codes::kMissingArgument;
      if (a.items[2].type != 'B') return ErrorCode::kWrongInputType;
      static constexpr int kAt[] = {59, 60, 128, 129};
      u[kAt[i - 1]] = FlagByte(a.items[2].view());
      break;
    }
    case 7:
    case 8: {
      if (v.type != 'B') return ErrorCode::kWrongInputType;
      // The location starts right after the name's zero, so a new name of another length moves it.
      // Both are therefore copied out first and the whole area is rebuilt.
      const std::size_t name_len = CString(u, kNameLocationBytes);
      char name[kNameLocationBytes], location[kNameLocationBytes];
      std::memcpy(name, u, name_len);
      std::size_t loc_len = 0;
      if (name_len < kNameLocationBytes) {
        loc_len = CString(u + name_len + 1, kNameLocationBytes - name_len - 1);
        std::memcpy(location, u + name_len + 1, loc_len);
      }
      std::size_t new_name = name_len;
      if (field == 7) {
        if (v.len == 0) break;  // an empty name changes nothing
        // The cap of 30 leaves at least 50 - 30 - 2 = 18 bytes for the location that is kept.
        new_name = v.len < 30 ? v.len : 30;
        std::memcpy(name, v.text, new_name);
      } else {
        loc_len = v.len;
      }
      const std::size_t room = kNameLocationBytes - new_name - 2;  // two zero bytes
      if (loc_len > room) loc_len = room;
      // Zero filling supplies the zero after each text and wipes what is left of longer old ones.
      std::uint8_t out[kNameLocationBytes] = {};
      std::memcpy(out, name, new_name);
      std::memcpy(out + new_name + 1,
                  field == 8 ? v.text : reinterpret_cast<const std::uint8_t*>(location), loc_len);
      std::memcpy(u, out, kNameLocationBytes);
      break;
    }
    default: {
      if (v.type != 'B') return ErrorCode::kWrongInputType;
      // At most 63 characters are taken, so the cleared area always keeps a zero at its end.
      const std::size_t n = v.len < kNotesBytes - 1 ? v.len : kNotesBytes - 1;
      std::memset(u + kNotesAt, 0, kNotesBytes);
      std::memcpy(u + kNotesAt, v.text, n);
      break;
    }
  }
  MarkChanged(run);
  o.SetLogical(true);
  return Status();
}

Status Nusers(Run& run, const Args&, Out& o) {
  o.SetNumber(run.module->shared->busy_slots);
  return Status();
}

Status Nmyusers(Run& run, const Args&, Out& o) {
  const SharedTables& t = *run.module->shared;
  const int entry = run.program_entry;
  // Entries count from 1, so entry 1 is files[0]. An entry outside the table gives 0 rather than a
  // bad index.
  o.SetNumber(entry >= 1 && entry <= kSharedFiles
                  ? t.files[static_cast<std::size_t>(entry - 1)].open_count
                  : 0);
  return Status();
}

Status Doskav(Run& run, const Args&, Out& o) {
  const NaloomHeader& h = *run.module->header;
  // Needs both the option bit and a host command pointer; either one alone gives false.
  o.SetLogical((h.options & NALOOM_OPTION_TIMER) != 0 && h.host_command != nullptr);
  return Status();
}

Status Procname(Run& run, const Args&, Out& o) {
  o.SetText(ProcedureLabel(run).view());
  return Status();
}

Status Error(Run& run, const Args&, Out& o) {
  o.SetNumber(LastErrorNumber(run));
  return Status();
}

// Without an argument it explains the run's last error. A given code passes through a signed
// 16-bit value, so -1 looks up message 65535.
Status Message(Run& run, const Args& a, Out& o) {
  std::uint16_t code = run.last_error;
  if (HasArg(a, 0)) {
    TRY_ASSIGN(n, ArgNumber(a, 0));
    TRY_ASSIGN(k, ToSigned16(n));
    code = static_cast<std::uint16_t>(k);
  }
  o.SetText(RunMessage(run, code).view());
  return Status();
}

}  // namespace

// The handlers are local to this source, so a function can be reached from elsewhere only through
// its entry here.
void RegisterUserFunctions() {
  auto R = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  R(FunctionCode::kUlpeek, Ulpeek);
  R(FunctionCode::kUlpoke, Ulpoke);
  R(FunctionCode::kUlreplace, Ulreplace);
  R(FunctionCode::kNusers, Nusers);
  R(FunctionCode::kNmyusers, Nmyusers);
  R(FunctionCode::kDoskav, Doskav);
  R(FunctionCode::kProcname, Procname);
  R(FunctionCode::kError, Error);
  R(FunctionCode::kMessage, Message);
}

}  // namespace runtime
