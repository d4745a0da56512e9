// Installs the verbs and functions of the low-level file commands (FOPEN ... FLFIND) and the FB functions into the
// module's dispatch. Called once by the module's glue (install_layers.cc).
#ifndef RUNTIME_MODULE_FILE_VERBS_H_
#define RUNTIME_MODULE_FILE_VERBS_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallFileVerbs(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_FILE_VERBS_H_
