// The per-line state of the layers above the core, one entry per run slot,
// owned by the module and shared by nothing: slot i belongs to the run that
// holds run slot i. The module keeps one Layers object for its whole life;
// verb and function handlers of the layers reach their line's state with
// LayersOf(run).data[run.slot] and so on (.transfer: COPY TO, APPEND FROM
// and AVERAGE between their executions). Each layer clears its entry when a
// run takes the slot and releases what it holds when the run ends.
#ifndef RUNTIME_MODULE_LAYERS_H_
#define RUNTIME_MODULE_LAYERS_H_

#include <array>

#include "runtime/core/file_line.h"
#include "runtime/core/limits.h"
#include "runtime/core/run.h"
#include "runtime/data/data_line.h"
#include "runtime/module/transfer_line.h"
#include "runtime/screen/editor_line.h"
#include "runtime/screen/printer.h"
#include "runtime/screen/screen_line.h"

namespace runtime {

struct Layers {
  // Index 0 is unused: run slots count from 1.
  std::array<data::DataLine, kRunSlots + 1> data{};
  std::array<screen::ScreenLine, kRunSlots + 1> screen{};
  std::array<screen::EditorLine, kRunSlots + 1> editor{};
  std::array<FileLine, kRunSlots + 1> files{};
  std::array<TransferLine, kRunSlots + 1> transfer{};
  // Shared by all lines: the printer ports and which line owns each.
  screen::PrinterPorts printers;
  // The DOS gate each slot's printer table was last given (LayersOf).
  std::array<const void*, kRunSlots + 1> printer_gates{};
};

// The module's Layers, with the running line's DOS gate noted for its
// printer table. REQUIRES: the module was initialised.
Layers& LayersOf(Run& run);
// The same, where no run is at hand (while the dispatch is built).
Layers& ModuleLayers();

}  // namespace runtime

#endif  // RUNTIME_MODULE_LAYERS_H_
