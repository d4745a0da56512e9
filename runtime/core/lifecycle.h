// The module's three entries and the run lifecycle: command tail, switches,
// banner, run slot, load, main loop, error report and exit line.
//
// Module states: not initialised -> initialised (once per load).
// Per run: running -> ended; the outcome is in the header's status byte.
#ifndef RUNTIME_CORE_LIFECYCLE_H_
#define RUNTIME_CORE_LIFECYCLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/core/run.h"

namespace runtime {

inline constexpr std::string_view kVersionText = "1.2.10";
inline constexpr std::string_view kNotice = "database runtime for SKAV callers";
inline constexpr std::string_view kExitLine = "\r-- Exiting NALO Option Module --\r";
inline constexpr std::string_view kStandAloneText =
    "\r\nNALO 1.2.10\r\n"
    "A database runtime module for the SKAV bulletin-board host.\r\n"
    "*** A SKAV Option Module may not be run Stand-Alone!! ***\r\n";

// The working data area the run entry needs (at least 3061 paragraphs).
std::size_t RunAreaSize();

// The initialise entry's work: 255 when called twice or given fewer
// paragraphs than the resident size; else 0 and the resident size.
std::int32_t InitialiseModule(Module& module, std::uint32_t paragraphs, std::uint32_t* resident);

// The run entry: one program run, from the command tail to the exit line.
void RunProgram(Module& module, std::uint8_t mode, std::string_view tail, void* data_area,
                std::size_t data_area_size);

// The resume entry: the caller of the run in `data_area` has dropped.
std::int32_t ResumeProgram(void* data_area);

}  // namespace runtime

#endif  // RUNTIME_CORE_LIFECYCLE_H_
