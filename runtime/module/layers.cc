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

// Called at nearly every step by the screen glue: the gate is handed on
// only when the host's header names another one than the slot's table was
// last given (another run, or another line, took the slot).
Layers& LayersOf(Run& run) {
  Layers& layers = ModuleLayers();
  if (run.slot <= 0 || run.slot > kRunSlots || run.module == nullptr ||
      run.module->header == nullptr)
    return layers;
  const void*& noted = layers.printer_gates[static_cast<std::size_t>(run.slot)];
  if (noted != run.module->header->dos) {
    NotePrinterGate(layers, run);
    noted = run.module->header->dos;
  }
  return layers;
}

}  // namespace runtime
