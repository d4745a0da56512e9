#include "runtime/module/transfer_verbs.h"

#include "runtime/module/transfer_glue.h"

namespace runtime {
namespace {

// The hook installed before this layer's, called after the transfer ends.
void (*previous_close)(Run& run) = nullptr;

void CloseRunTransfer(Run& run) {
  transfer_glue::EndRunTransfer(run);
  if (previous_close != nullptr) previous_close(run);
}

}  // namespace

void InstallTransferVerbs(Dispatch& d) {
  transfer_glue::InstallFileCommands(d);
  transfer_glue::InstallTotals(d);
  transfer_glue::InstallTransfers(d);
  if (d.hooks.close_run_resources != CloseRunTransfer) {
    previous_close = d.hooks.close_run_resources;
    d.hooks.close_run_resources = CloseRunTransfer;
  }
}

}  // namespace runtime
