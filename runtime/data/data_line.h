// The data engine's state of one line (one run slot): its work areas and
// what the shared-access layer keeps per line. Fixed sizes only; the module
// holds one per run slot (runtime/module/layers.h).
#ifndef RUNTIME_DATA_DATA_LINE_H_
#define RUNTIME_DATA_DATA_LINE_H_

namespace runtime::data {

struct DataLine {
  // Filled by the data engine (work areas, locks, pending writes).
  int reserved = 0;
};

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DATA_LINE_H_
