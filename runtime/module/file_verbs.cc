#include "runtime/module/file_verbs.h"

namespace runtime {

// Nothing is installed yet: the layer's verbs keep answering with the code
// of a verb without a handler until they are registered here.
void InstallFileVerbs(Dispatch& /*d*/) {}

}  // namespace runtime
