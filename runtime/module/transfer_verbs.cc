#include "runtime/module/transfer_verbs.h"

#include "runtime/module/transfer_glue.h"

namespace runtime {

void InstallTransferVerbs(Dispatch& d) {
  transfer_glue::InstallFileCommands(d);
  transfer_glue::InstallTotals(d);
  transfer_glue::InstallTransfers(d);
}

}  // namespace runtime
