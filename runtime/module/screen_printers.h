// The printer ports of the module reached through the DOS gate: a line
// prints to LPTn by opening the device name "LPTn" for writing; one opening
// is one print job, ended when the line leaves the port. All lines share
// the module's port table, so a port belongs to one line at a time.
#ifndef RUNTIME_MODULE_SCREEN_PRINTERS_H_
#define RUNTIME_MODULE_SCREEN_PRINTERS_H_

#include "runtime/core/run.h"

namespace runtime {

struct Layers;

// Gives every line the module's shared port table with a device over the
// DOS gate for each of LPT1 to LPT4 (once, as the Layers are made).
void ConnectPrinters(Layers& layers);
// Gives the run's line its DOS gate for the printers: the gate of the
// module's header while this run is served.
void NotePrinterGate(Layers& layers, Run& run);

}  // namespace runtime

#endif  // RUNTIME_MODULE_SCREEN_PRINTERS_H_
