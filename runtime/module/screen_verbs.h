// Installs the verbs and functions of the screen and input layers (output, @ SAY, GET, READ, keys)
// into the module's dispatch. Called once by the module's glue (install_layers.cc).
#ifndef RUNTIME_MODULE_SCREEN_VERBS_H_
#define RUNTIME_MODULE_SCREEN_VERBS_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallScreenVerbs(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_SCREEN_VERBS_H_
