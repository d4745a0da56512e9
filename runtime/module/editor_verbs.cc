#include "runtime/module/editor_verbs.h"

namespace runtime {

// Nothing is installed yet: the layer's verbs keep answering with the code
// of a verb without a handler until they are registered here.
void InstallEditorVerbs(Dispatch& /*d*/) {}

}  // namespace runtime
