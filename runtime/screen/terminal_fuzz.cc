// Fuzz target: the terminal model and the output layer. Raw bytes go to the
// model and the fake terminal, which must agree on the cursor and keep it on
// the screen; byte triples drive cursor placement, clearing, boxes and
// colours, whose streams the fake terminal must follow to the same cursor.
//
// The same raw bytes go to a line's printer (its port's status reads
// cycling through the input) and to an alternate file.
//
// Input: byte 0 and 1 give the screen size; then the bytes alternate
// between raw output (a length byte and that many bytes) and one operation
// (an opcode byte and four coordinates).
#include <cstdint>
#include <string_view>

#include "runtime/screen/alternate_file.h"
#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/printer.h"
#include "runtime/screen/terminal_output.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A port whose status reads cycle through the input's bytes.
class CyclingPort : public runtime::screen::PrinterDevice {
 public:
  CyclingPort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void WriteData(std::uint8_t) override {}
  std::uint8_t ReadStatus() override { return size_ ? data_[next_++ % size_] : 0xD8; }
  void WriteControl(std::uint8_t) override {}

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

class NoWaits : public runtime::screen::PrinterWaits {
 public:
  format::Status HostPoll() override { return {}; }
  format::Status TimerWait(int) override { return {}; }
};

class NullFile : public runtime::screen::ByteFile {
 public:
  format::Status Write(std::span<const std::uint8_t>) override { return {}; }
  format::Result<std::size_t> Read(std::span<std::uint8_t> out) override { return out.size(); }
  format::Result<std::uint32_t> Size() override { return 700; }
  format::Status Seek(std::uint32_t) override { return {}; }
  format::Status Close() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace runtime::screen;
  if (size < 2) return 0;
  const int width = 1 + data[0] % 132;
  const int height = 1 + data[1] % 60;
  const bool ansi = (data[0] & 0x80) == 0;
  FakeTerminal fake(width, height);
  TerminalOutput out(fake, {width, height, ansi});
  CyclingPort port(data, size);
  NoWaits waits;
  PrinterPorts ports;
  ports.set_device(2, &port);
  LinePrinter printer;
  (void)printer.Select(ports, 2);
  (void)printer.SetMargin(data[1] % 8);
  NullFile file;
  AlternateFile alternate;
  (void)alternate.Open(file, (data[1] & 1) != 0);
  alternate.SetOn(true);
  std::size_t pos = 2;
  auto byte = [&]() -> int { return pos < size ? data[pos++] : 0; };
  while (pos < size) {
    std::size_t n = static_cast<std::size_t>(byte()) % 32;
    if (n > size - pos) n = size - pos;
    std::string_view raw(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    (void)out.Send(raw);
    (void)printer.Write(ports, waits, raw);
    (void)alternate.Write(raw);
    Check(printer.row() >= 0 && printer.row() <= kLastPrinterRow && printer.col() >= 0);
    int op = byte() % 8;
    int r1 = byte() - 8, c1 = byte() - 8, r2 = byte() - 8, c2 = byte() - 8;
    format::Status s;
    switch (op) {
      case 0:
        s = out.MoveTo(r1, c1);
        break;
      case 1:
        s = out.ClearRect(r1, c1, r2, c2);
        break;
      case 2:
        s = out.Box(r1, c1, r2, c2, (r1 & 1) != 0);
        break;
      case 3:
        s = out.Clear();
        break;
      case 4:
        s = out.ClearToEnd(r1, c1);
        break;
      case 5:
        s = out.Say(r1, c1, "text");
        break;
      case 6:
        s = out.SetColours(raw, raw);
        break;
      default:
        s = out.UseEnhancedColour();
        if (s.ok()) s = printer.MoveTo(ports, waits, r1, c1);
        break;
    }
    (void)s;
    const TerminalModel& m = out.model();
    Check(m.row() >= 0 && m.row() < height && m.col() >= 0 && m.col() < width);
    Check(m.row() == fake.row() && m.col() == fake.col() && m.wrap() == fake.wrap());
  }
  return 0;
}
