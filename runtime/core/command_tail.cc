/*
 * Turns the text of a run command into a program-part length and a set of run switches.
 * ProgramPartLength finds where the part before "&&" ends; ParseSwitches makes one pass over its
 * text, with ReadNumber taking the number behind a switch. One index moves through both, so each
 * branch must leave it past what it has used. A later switch overrides an earlier one, and an
 * error leaves fields already written in place.
 */
#include "runtime/core/command_tail.h"

#include <cstdint>

namespace runtime {
namespace {

using format::ErrorCode;
using format::Status;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A switch's number: an optional ":", blanks, an optional sign and digits.
// Returns false when there is no number; `value` is then untouched.
bool ReadNumber(std::string_view text, std::size_t& i, long& value, bool& negative) {
  // Works on a copy of the index, so a ":" or sign without a digit behind it is not consumed.
  std::size_t j = i;
  if (j < text.size() && text[j] == ':') ++j;
  while (j < text.size() && text[j] == ' ') ++j;
  negative = false;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
    negative = text[j] == '-';
    ++j;
  }
  if (j >= text.size() || text[j] < '0' || text[j] > '9') return false;
  long v = 0;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
    // Stops growing at six significant digits but steps over the rest: 1234567 gives 123456, so a
    // long number cannot overflow.
    if (v < 100000) v = v * 10 + (text[j] - '0');
    ++j;
  }
  value = v;
  i = j;
  return true;
}

}  // namespace

std::size_t ProgramPartLength(std::string_view tail) {
  const std::size_t at = tail.find("&&");
  return at == std::string_view::npos ? tail.size() : at;
}

Status ParseSwitches(std::string_view text, bool timer_offered, RunSwitches& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '/') {
      ++i;
      continue;
    }
    ++i;
    const char c = i < text.size() ? Upper(text[i]) : '\0';
    const char next = i + 1 < text.size() ? Upper(text[i + 1]) : '\0';
    long n = 0;
    bool negative = false;
    // Tested before plain Q: "/QI" sets polling, while "/QUIET" sets quiet and its "UIET" is
    // skipped as ordinary text.
    if (c == 'Q' && (next == 'T' || next == 'I')) {
      i += 2;
      const bool clock = next == 'T';
      long period = clock ? kTicksPerPoll : kStepsPerPoll;
      if (ReadNumber(text, i, n, negative)) {
        if (negative || n == 0) return ErrorCode::kBadSwitch;
        period = n;
      }
      // The number has been checked by now, so "/QT:0" fails even when the timer is not offered.
      if (clock && !timer_offered) continue;
      out.poll_kind = clock ? PollKind::kClock : PollKind::kCount;
      out.poll_period = static_cast<std::uint32_t>(period);
    } else if (c == 'Q') {
      i += 1;
      out.quiet = true;
    } else if (c == 'H' && next == 'P') {
      i += 2;
      out.homepath_messages = true;
    } else if (c == 'O' && next == 'U') {
      i += 2;
      out.alt_uline = true;
    } else if (c == 'U') {
      i += 1;
      if (!ReadNumber(text, i, n, negative) || negative || n < 1 || n > kMaxUserLimit) {
        return ErrorCode::kBadSwitch;
      }
      out.user_limit = static_cast<int>(n);
    } else {
      return ErrorCode::kBadSwitch;
    }
  }
  return Status();
}

}  // namespace runtime
