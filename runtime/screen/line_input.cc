/*
 * Edits a stream of key codes into one line with its echo, and sorts a finished line into empty,
 * quoted text, number or error. ReadInputLine changes the stored line and the echo together, and a
 * failed echo ends the input. ParseInputLine works on the line alone and leaves numbers to
 * ReadNumber.
 */
#include "runtime/screen/line_input.h"

#include <cstdlib>

namespace runtime::screen {
namespace {

// The Right key has this code too, so it types a blank.
constexpr int kCtrlD = 4;
constexpr int kCtrlG = 7;
constexpr int kBs = 8;
constexpr int kEnter = 13;
constexpr int kCtrlR = 18;
// The Left key has this code too, so it erases like BS.
constexpr int kCtrlS = 19;
constexpr int kCtrlU = 21;
constexpr int kEsc = 27;
constexpr int kDel = 127;
constexpr std::string_view kErase = "\x08 \x08";

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: sign, digits with at most one point, an optional
// exponent; trailing blanks allowed. Nothing else is evaluated.
bool ReadNumber(std::string_view t, double& out) {
  std::size_t end = t.size();
  while (end > 0 && IsBlank(t[end - 1])) --end;
  t = t.substr(0, end);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  int digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // The point alone is no number: "." stops here, while ".5" passes with one digit.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    int exp_digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != t.size()) return false;
  // strtod needs a terminated string, hence the copy. The text must be no longer than
  // kMaxLineInput to fit.
  char buf[kMaxLineInput + 1];
  for (std::size_t j = 0; j < t.size(); ++j) buf[j] = t[j];
  buf[t.size()] = '\0';
  out = std::strtod(buf, nullptr);
  return true;
}

}  // namespace

format::Status ReadInputLine(KeyReader& keys, OutputSink& echo, InputLine& out) {
  out.clear();
  for (;;) {
    auto key = keys.Next();
    // The characters typed so far remain in the line when the key source fails.
    if (!key.ok()) return key.status();
    int k = *key;
    if (k == kCtrlD) k = ' ';
    format::Status s;
    if (k == kEnter) return format::Status();
    if (k == kEsc) {
      out.clear();
      return echo.Write("\\");
    }
    if (k == kBs || k == kDel || k == kCtrlS || k == kCtrlG) {
      // Nothing is echoed for an empty line, so erasing cannot eat into the prompt.
      if (!out.empty()) {
        out.Truncate(out.size() - 1);
        s = echo.Write(kErase);
      }
    } else if (k == kCtrlU) {
      for (; !out.empty() && s.ok(); out.Truncate(out.size() - 1)) s = echo.Write(kErase);
    } else if (k == kCtrlR) {
      s = echo.Write("\r");
      if (s.ok()) s = echo.Write(out.view());
    } else if (k >= 0x20 && k <= 0xFF && k != kDel) {
      if (out.size() < out.capacity()) {
        const char c = static_cast<char>(k);
        out.Append(c);
        s = echo.Write(std::string_view(&c, 1));
      }
    }
    if (!s.ok()) return s;
  }
}

InputValue ParseInputLine(std::string_view line) {
  InputValue v;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  line = line.substr(i);
  if (line.empty()) return v;
  if (line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      v.kind = InputValue::Kind::kUnterminated;
      return v;
    }
    v.kind = InputValue::Kind::kText;
    // The view points into the caller's line, which must outlive it. For "ab" c the closing quote
    // is at 3, giving two characters; the rest is ignored.
    v.text = line.substr(1, close - 1);
    return v;
  }
  v.kind = ReadNumber(line, v.number) ? InputValue::Kind::kNumber : InputValue::Kind::kInvalid;
  return v;
}

}  // namespace runtime::screen
