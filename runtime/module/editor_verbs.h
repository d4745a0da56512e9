// Installs the verbs and functions of the memo editor into the
// module's dispatch. Called once by the module's glue (install_layers.cc).
#ifndef RUNTIME_MODULE_EDITOR_VERBS_H_
#define RUNTIME_MODULE_EDITOR_VERBS_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallEditorVerbs(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_EDITOR_VERBS_H_
