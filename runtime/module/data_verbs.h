// Installs the verbs and functions of the data engine (tables, work areas, shared access, indexes, transfer, totals, file commands) into the
// module's dispatch. Called once by the module's glue (install_layers.cc).
#ifndef RUNTIME_MODULE_DATA_VERBS_H_
#define RUNTIME_MODULE_DATA_VERBS_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallDataVerbs(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_DATA_VERBS_H_
