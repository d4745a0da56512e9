#include "runtime/module/layers.h"

namespace runtime {

// One module image serves every line; its layer states are part of the
// module's shared tables, like the run slots beside them.
Layers& ModuleLayers() {
  static Layers layers;
  return layers;
}

Layers& LayersOf(Run& /*run*/) { return ModuleLayers(); }

}  // namespace runtime
