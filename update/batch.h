// The batch modes: ALL and REMOVE (install or remove every mod, with an
// optional report appended to a text file) and STATUS (a report that
// replaces its file).
#ifndef UPDATE_BATCH_H_
#define UPDATE_BATCH_H_

#include <string>
#include <string_view>

#include "update/console.h"
#include "update/session.h"

namespace update {

// Exit codes of the utility.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFatal = 1;        // load failure, report not created, I/O error
inline constexpr int kExitPatchFailed = 2;  // ALL or REMOVE with a failed patch

// The report line end: report files are DOS text files.
inline constexpr std::string_view kReportLineEnd = "\r\n";

// Runs ALL (remove = false) or REMOVE. `report` empty: no report file.
int RunAllOrRemove(Session& session, Console& console, std::string_view report, bool remove);

// Writes the status report to `report`.
int RunStatus(Session& session, Console& console, std::string_view report);

}  // namespace update

#endif  // UPDATE_BATCH_H_
