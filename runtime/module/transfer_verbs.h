// Installs the verbs of data transfer, structures, totals, file commands
// and the directory listing (COPY TO, APPEND FROM, COPY STRUCTURE, CREATE,
// COUNT, SUM, AVERAGE, COPY FILE, RENAME, ERASE, TYPE, DIR) into the module's
// dispatch. Called once by the module's glue (install_layers.cc).
#ifndef RUNTIME_MODULE_TRANSFER_VERBS_H_
#define RUNTIME_MODULE_TRANSFER_VERBS_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallTransferVerbs(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_TRANSFER_VERBS_H_
