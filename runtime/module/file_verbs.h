// Installs the verbs and functions of the low-level file commands (FOPEN ... FLFIND) and the FB
// functions into the module's dispatch. Called once by the module's glue (install_layers.cc).
#ifndef RUNTIME_MODULE_FILE_VERBS_H_
#define RUNTIME_MODULE_FILE_VERBS_H_

#include <string_view>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/file_line.h"
#include "runtime/core/lowfile.h"
#include "runtime/core/run.h"

namespace runtime {

void InstallFileVerbs(Dispatch& d);

// The line's low-level file state and the run services it needs.
FileLine& FileLineOf(Run& run);

class RunLowFileHost : public LowFileHost {
 public:
  explicit RunLowFileHost(Run& run) : run_(run) {}
  platform::Dos& dos() override;
  std::span<std::uint8_t> pool() override;
  void Poll() override;
  bool EscapePending() override;
  format::ErrorCode MapDos(platform::DosError e) override;

 private:
  Run& run_;
};

// File name resolution for a file the low-level commands open: the run's
// name resolution without a default extension (the file specification
// rule, the protected names and the HOMEPATH rule, data_engine.h). Opening
// with write access always passes the protected-name check (1235), whatever
// the run's resolution does for other opens.
format::Status ResolveLowFileName(Run& run, std::string_view name, bool write_access,
                                  FileSpec& out);

// True when NAME.EXT is in the module's protected-name table (every layer
// that opens files by name checks it).
bool IsProtectedName(std::string_view name, std::string_view extension);

// True when a resolved name may not be opened by a program at all: its
// name is in the protected-name table, or it leads to one of the host's
// protected files (its configuration, users and message files and the
// ones the sysop names), as the line's DOS gate tells by the real file, so
// no other spelling, "..", alias or drive gets round it. Opening such a
// file is error 1235. The gate refuses them anyway; this check gives the
// program the right code. The run's name resolution (dataeng::ResolveName)
// makes it for every file a program names: tables, indexes, memo, memory,
// alternate, transfer and editor files.
bool IsProtectedFile(Run& run, const FileSpec& spec);

// The functions FERROR ... FBMOVE (file_functions.cc).
void RegisterFileFunctions();

}  // namespace runtime

#endif  // RUNTIME_MODULE_FILE_VERBS_H_
