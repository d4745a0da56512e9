/*
 * Routes text either to an installed hook or straight to the host.
 */
#include "runtime/core/output.h"

#include <cstdint>
#include <span>

#include "runtime/core/dispatch.h"
#include "runtime/core/host_services.h"

namespace runtime {

void WriteText(Run& run, std::string_view text) {
  const Dispatch& d = *run.module->dispatch;
  // A hook replaces the default wholly: it gets text even while console_on is false.
  if (d.hooks.write_text != nullptr) {
    d.hooks.write_text(run, text);
    return;
  }
  if (!run.console_on) return;
  HostSend(run, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace runtime
