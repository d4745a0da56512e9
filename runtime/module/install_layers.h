// Installs the verbs and functions of every layer above the core (data,
// screen and input, low-level files, memo editor). Runs before the glue's
// own fallbacks (RegisterIfUnclaimed), so a layer's handler wins.
#ifndef RUNTIME_MODULE_INSTALL_LAYERS_H_
#define RUNTIME_MODULE_INSTALL_LAYERS_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallLayers(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_INSTALL_LAYERS_H_
