// The input layer in the running system (keyboard, line input, GET/READ).
#include "runtime/module/screen_glue.h"

namespace runtime::screen_glue {

void InstallKeyboard(Dispatch&) {}

}  // namespace runtime::screen_glue
