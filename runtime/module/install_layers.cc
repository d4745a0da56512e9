/*
 * Runs each layer's install step on one dispatch, data first and editor last; InstallFileVerbs
 * saves the close hook it finds and chains to it.
 */
#include "runtime/module/install_layers.h"

#include "runtime/module/data_verbs.h"
#include "runtime/module/editor_verbs.h"
#include "runtime/module/file_verbs.h"
#include "runtime/module/screen_verbs.h"
#include "runtime/module/transfer_verbs.h"

namespace runtime {

void InstallLayers(Dispatch& d) {
  InstallDataVerbs(d);
  InstallTransferVerbs(d);
  InstallScreenVerbs(d);
  InstallFileVerbs(d);
  InstallEditorVerbs(d);
}

}  // namespace runtime
