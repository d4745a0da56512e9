// The patch engine: installs or removes one modification in its target
// program, and the description reader.
//
// A patch is all or nothing as far as DOS lets it be: every chunk is read
// from the modification file and checked against the target's size, and
// the target's bytes under the chunks against the pairs (a program where
// none of them holds its old or its new value is another version), before
// the first byte is written, and when a write fails the bytes already
// written are put back. A failed patch leaves the target as it was (unless
// even the put-back fails, which is reported as the same write error).
#ifndef UPDATE_PATCH_H_
#define UPDATE_PATCH_H_

#include <optional>
#include <string>
#include <vector>

#include "update/session.h"

namespace update {

enum class PatchResult : int {
  kDone = 0,
  kFileNotFound = 1,    // target missing or cannot be opened
  kReadError = 2,       // a chunk offset cannot be read from the modification file
  kWriteError = 3,      // the target cannot be written
  kInvalidProgram = 4,  // a chunk outside the target file, or a target of another version
  kInvalidUpdate = 5,   // a byte count missing or 0, or its pairs unreadable
};

// The text shown for a result ("" for kDone).
std::string PatchResultText(int result, std::string_view program_name);

struct PatchOutcome {
  PatchResult result = PatchResult::kDone;
  std::optional<Fatal> fatal;  // an unexpected DOS failure that ends the run
};

// Installs (install = true) or removes `entry` of `program`. On kDone the
// entry's installed flag follows; otherwise it is unchanged. The program's
// installed count is not touched (see Program::Recount).
PatchOutcome Patch(Session& session, Program& program, ModEntry& entry, bool install);

struct Description {
  std::vector<std::string> lines;  // each at most kMaxDescriptionLine characters
  int line_count = 0;              // lines ended by CR
};

// Reads the description text of `entry`. Lines end at CR; a last line
// without CR is kept when not empty; a line cut by the end of the file is
// dropped.
std::optional<Fatal> ReadDescription(Session& session, const ModEntry& entry, Description& out);

}  // namespace update

#endif  // UPDATE_PATCH_H_
