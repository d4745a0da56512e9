#include "runtime/module/layers.h"

#include "runtime/module/screen_printers.h"

namespace runtime {

// One module image serves every line; its layer states are part of the
// module's shared tables, like the run slots beside them.
Layers& ModuleLayers() {
  static Layers& layers = []() -> Layers& {
    static Layers made;
    ConnectPrinters(made);
    return made;
  }();
  return layers;
}

Layers& LayersOf(Run& run) {
  Layers& layers = ModuleLayers();
  NotePrinterGate(layers, run);
  return layers;
}

}  // namespace runtime
