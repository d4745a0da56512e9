#include "runtime/module/screen_printers.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dos/dos.h"
#include "runtime/core/run.h"
#include "runtime/module/layers.h"
#include "runtime/screen/printer.h"

namespace runtime {
namespace {

// The status a port reports once a write to its job failed: no printer
// selected and the error line low, which is not ready (125) at once.
constexpr std::uint8_t kStatusWriteFailed = 0x00;

// The DOS gate of the line that runs now. Lines take turns in one thread,
// and each record of a run passes the operand hook first, so the gate is
// the running line's whenever a printer function or verb asks for a port.
platform::Dos* g_gate = nullptr;

// One port over the DOS gate. The port is ready while writes to its job
// succeed; a job is the time from a line's taking the port to its leaving.
class DosPrinter : public screen::PrinterDevice {
 public:
  void set_port(int port) { port_ = port; }

  void WriteData(std::uint8_t byte) override {
    if (handle_ < 0 || failed_) {
      failed_ = true;
      return;
    }
    const auto r = job_gate_->Write(handle_, std::span<const std::uint8_t>(&byte, 1));
    if (!r.ok() || r.value() != 1) failed_ = true;
  }
  std::uint8_t ReadStatus() override { return failed_ ? kStatusWriteFailed : screen::kStatusReady; }
  void WriteControl(std::uint8_t /*value*/) override {}  // the gate needs no strobe

  // A port the host has no mapping for is not found; it stays absent for
  // the gate that said so.
  bool Present() const override { return absent_on_ == nullptr || absent_on_ != g_gate; }

  bool Begin() override {
    if (g_gate == nullptr || handle_ >= 0) return false;
    const std::string name = "LPT" + std::to_string(port_);
    const auto r = g_gate->Open(name, platform::Access::kWrite);
    if (!r.ok()) {
      const platform::DosError e = r.error();
      if (e == platform::DosError::kFileNotFound || e == platform::DosError::kPathNotFound)
        absent_on_ = g_gate;
      return false;
    }
    absent_on_ = nullptr;
    job_gate_ = g_gate;
    handle_ = r.value();
    failed_ = false;
    return true;
  }

  void End() override {
    if (handle_ >= 0) (void)job_gate_->Close(handle_);
    handle_ = -1;
    job_gate_ = nullptr;
    failed_ = false;
  }

 private:
  int port_ = 0;
  platform::Dos* job_gate_ = nullptr;  // the gate the job was opened on
  int handle_ = -1;
  bool failed_ = false;
  const platform::Dos* absent_on_ = nullptr;
};

std::array<DosPrinter, screen::kPrinterPortCount> g_devices;

format::Status (*g_previous_evaluate)(Run&, ValueList&) = nullptr;

format::Status EvaluateOperands(Run& run, ValueList& values) {
  if (run.module != nullptr && run.module->header != nullptr)
    g_gate = static_cast<platform::Dos*>(run.module->header->dos);
  return g_previous_evaluate(run, values);
}

}  // namespace

void InstallPrinters(Dispatch& d) {
  Layers& layers = ModuleLayers();
  for (int port = 1; port <= screen::kPrinterPortCount; ++port) {
    DosPrinter& device = g_devices[static_cast<std::size_t>(port - 1)];
    device.set_port(port);
    layers.printers.set_device(port, &device);
  }
  for (screen::ScreenLine& line : layers.screen) line.ports.Share(&layers.printers);
  if (d.hooks.evaluate_operands != EvaluateOperands) {
    g_previous_evaluate = d.hooks.evaluate_operands;
    d.hooks.evaluate_operands = EvaluateOperands;
  }
}

}  // namespace runtime
