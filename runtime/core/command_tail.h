// The run command tail: "PROGRAM [parameters] [switches] [&& text]". Only
// the first 64 characters count; the text before the first "&&" is the
// program part. Switches are scanned in the program part after the program
// name; every "/" starts one, letters case-insensitive:
//   /Q  quiet      /QT[:n] clock polling every n ticks (4)   /QI[:n] every n steps (10)
//   /HP HOMEPATH messages   /OU alternative ULINE format   /U[:]n user limit 1-255
// Anything else after "/", and 0 or a negative n, is 1125.
#ifndef RUNTIME_CORE_COMMAND_TAIL_H_
#define RUNTIME_CORE_COMMAND_TAIL_H_

#include <cstddef>
#include <string_view>

#include "format/status.h"
#include "runtime/core/run.h"

namespace runtime {

// The program part of a copied tail.
std::size_t ProgramPartLength(std::string_view tail);

// Scans `text` (the program part after the name) for switches. With
// `timer_offered` false a /QT switch is checked but not honoured.
format::Status ParseSwitches(std::string_view text, bool timer_offered, RunSwitches& out);

}  // namespace runtime

#endif  // RUNTIME_CORE_COMMAND_TAIL_H_
