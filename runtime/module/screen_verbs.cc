/*
 * Hands the same Dispatch to the screen_glue installers in turn: output, keyboard, then read.
 */
#include "runtime/module/screen_verbs.h"

#include "runtime/module/screen_glue.h"

namespace runtime {

void InstallScreenVerbs(Dispatch& d) {
  screen_glue::InstallOutput(d);
  screen_glue::InstallKeyboard(d);
  screen_glue::InstallRead(d);
}

}  // namespace runtime
