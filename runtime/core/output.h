// The run's text output: everything the runtime itself shows (banner, exit
// line, error reports, the abort prompt) goes through WriteText, which sends
// to the caller's screen while the console is on. Screen output of programs
// (?, @ SAY, the alternate file, printers) is built on the same entry.
#ifndef RUNTIME_CORE_OUTPUT_H_
#define RUNTIME_CORE_OUTPUT_H_

#include <string_view>

#include "runtime/core/run.h"

namespace runtime {

void WriteText(Run& run, std::string_view text);

}  // namespace runtime

#endif  // RUNTIME_CORE_OUTPUT_H_
