#include "runtime/module/transfer_verbs.h"

namespace runtime {

// Nothing is installed yet: these verbs keep answering with the code of a
// verb without a handler until they are registered here.
void InstallTransferVerbs(Dispatch& /*d*/) {}

}  // namespace runtime
