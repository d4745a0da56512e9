// Line input of ACCEPT, INPUT and WAIT: the caller's keys edited into one
// line with its echo, and INPUT's reading of the line as a string or a
// number. Keys come from a KeyReader (the keyboard layer in a run), the echo
// goes to an OutputSink (the terminal). At most kMaxLineInput characters
// are kept; further characters are refused without echo, so no key stream
// can overflow the line.
//
// Editing keys: printable characters are echoed and stored; Enter ends;
// BS, Del, Ctrl-S and Ctrl-G erase the last character (BS, blank, BS);
// Ctrl-U erases the whole line the same way and starts over; Ctrl-R shows
// the line again on a new line; Ctrl-D is taken as a blank; Esc ends with an
// empty line and echoes "\"; other control keys are ignored.
#ifndef RUNTIME_SCREEN_LINE_INPUT_H_
#define RUNTIME_SCREEN_LINE_INPUT_H_

#include <string_view>

#include "format/status.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/key_reader.h"
#include "runtime/screen/output_sink.h"
#include "runtime/screen/screen_line.h"

namespace runtime::screen {

using InputLine = FixedText<kMaxLineInput>;

// ACCEPT's line (after the caller sent the line end and the prompt).
format::Status ReadInputLine(KeyReader& keys, OutputSink& echo, InputLine& out);

// What INPUT made of a line.
struct InputValue {
  enum class Kind { kEmpty, kText, kNumber, kUnterminated, kInvalid } kind = Kind::kEmpty;
  std::string_view text;  // kText: the characters between the quotes
  double number = 0;
};
InputValue ParseInputLine(std::string_view line);

inline constexpr std::string_view kUnterminatedString = "Unterminated string";
inline constexpr std::string_view kInvalidNumericInput = "Invalid numeric input";
inline constexpr std::string_view kWaitPrompt = "Press any key to continue ... ";

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_LINE_INPUT_H_
