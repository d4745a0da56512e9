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
  bool Present(const void* line) const override {
    return absent_on_ == nullptr || absent_on_ != line;
  }

  bool Begin(void* line) override {
    auto* gate = static_cast<platform::Dos*>(line);
    if (gate == nullptr || handle_ >= 0) return false;
    const std::string name = "LPT" + std::to_string(port_);
    const auto r = gate->Open(name, platform::Access::kWrite);
    if (!r.ok()) {
      const platform::DosError e = r.error();
      if (e == platform::DosError::kFileNotFound || e == platform::DosError::kPathNotFound)
        absent_on_ = gate;
      return false;
    }
    absent_on_ = nullptr;
    job_gate_ = gate;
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

}  // namespace

void ConnectPrinters(Layers& layers) {
  for (int port = 1; port <= screen::kPrinterPortCount; ++port) {
    DosPrinter& device = g_devices[static_cast<std::size_t>(port - 1)];
    device.set_port(port);
    layers.printers.set_device(port, &device);
  }
  for (screen::ScreenLine& line : layers.screen) line.ports.Share(&layers.printers);
}

void NotePrinterGate(Layers& layers, Run& run) {
  if (run.slot <= 0 || run.slot > kRunSlots || run.module == nullptr ||
      run.module->header == nullptr)
    return;
  layers.screen[static_cast<std::size_t>(run.slot)].ports.set_line(run.module->header->dos);
}

}  // namespace runtime
