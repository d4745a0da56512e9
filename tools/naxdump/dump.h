// The dump of a compiled program file or a pass-1 temp file as readable,
// stable text (the format is described in README.md beside this file; the
// compiler's golden tests compare against it, so change it only on
// purpose). Everything sound before the first damage is dumped; the damage
// is marked in the text and described in `errors`.
#ifndef TOOLS_NAXDUMP_DUMP_H_
#define TOOLS_NAXDUMP_DUMP_H_

#include <cstdint>
#include <span>
#include <string>

namespace tools {

enum class DumpForm {
  kDetect,    // a pass-1 temp file when its header says so, else compiled
  kCompiled,  // a compiled program file
  kPass1,     // the pass-1 temp file
};

// The dump's outcome, as the tool's exit code.
inline constexpr int kDumpSound = 0;    // the whole file is sound
inline constexpr int kDumpDamaged = 1;  // damage or problems were found
inline constexpr int kDumpUsage = 2;    // bad command line or unreadable file

// Appends the dump of `file` to `out` and one line per damage or problem to
// `errors` (without a program name). Returns kDumpSound or kDumpDamaged.
int DumpFile(std::span<const std::uint8_t> file, DumpForm form, std::string& out,
             std::string& errors);

}  // namespace tools

#endif  // TOOLS_NAXDUMP_DUMP_H_
