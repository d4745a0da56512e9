// Loads the modification file: finds and opens it, checks its header,
// reads every record, finds each record's target program, builds the
// program table and detects which mods and options are installed.
#ifndef UPDATE_LOADER_H_
#define UPDATE_LOADER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "update/console.h"
#include "update/file_finder.h"
#include "update/session.h"

namespace update {

// Counters of one record's installed-state detection.
struct MatchCounts {
  int new_match = 0;
  int old_match = 0;
  int mismatch = 0;
};

// Adds the comparison of the target bytes with the pairs (old, new, old,
// new, ...) to `counts`. REQUIRES: pairs.size() == 2 * target.size().
void CountMatches(std::span<const std::uint8_t> pairs, std::span<const std::uint8_t> target,
                  MatchCounts& counts);
// The installed rules for a mod and for an option.
bool ModInstalled(const MatchCounts& c);
bool OptionInstalled(const MatchCounts& c);

// Prints "Reading Files, one moment ... ", then loads. `own_directory` is
// the directory of the utility's program file (with a trailing "\"), where
// the modification file is looked for last. On failure the returned Fatal
// holds the message and exit code; nothing has been written then.
std::optional<Fatal> LoadModFile(Session& session, FileFinder& finder, std::string_view mod_name,
                                 std::string_view own_directory, Console& console);

}  // namespace update

#endif  // UPDATE_LOADER_H_
