// The module's glue: installs into one dispatch everything of the value
// layer (evaluator, variables, core functions) and the functions and verbs
// that need the screen layer's forms or the DOS gate (STR, ROUND, dates,
// ?, the default display, files and the environment).
#ifndef RUNTIME_MODULE_MODULE_H_
#define RUNTIME_MODULE_MODULE_H_

#include "runtime/core/dispatch.h"

namespace runtime {

void InstallModule(Dispatch& d);

}  // namespace runtime

#endif  // RUNTIME_MODULE_MODULE_H_
