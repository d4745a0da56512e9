// Printer output.
#include "runtime/screen/printer.h"

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// The low three bits are masked off and the other five must match exactly, so 0xDF is ready as
// well as 0xD8.
bool Ready(std::uint8_t status) { return (status & kStatusMask) == kStatusReady; }

// Conditions that waiting is not expected to cure. A printer that is merely busy, such as 0x58,
// has paper-out clear and no-error set, so polling goes on.
bool Hopeless(std::uint8_t status) {
  return (status & kStatusPaperOut) != 0 || (status & kStatusNoError) == 0;
}

format::ErrorCode FailureCode(std::uint8_t status) {
  const std::uint8_t flipped = static_cast<std::uint8_t>((status & kStatusMask) ^ 0x48);
  return flipped == 0xB0 || flipped == 0xC8 ? kPrinterOutOfPaper : kPrinterNotReady;
}

}  // namespace

// The owned bit is set only after Begin succeeds, so a printer that cannot be reached leaves the
// port free. Devices and owners come from the shared table, but line_ is this table's own.
bool PrinterPorts::Take(int port) {
  PrinterPorts& t = Table();
  if (!exists(port) || t.owned(port)) return false;
  if (!t.devices_[Index(port)]->Begin(line_)) return false;
  t.owned_mask_ = static_cast<std::uint8_t>(t.owned_mask_ | 1u << Index(port));
  return true;
}

void PrinterPorts::Release(int port) {
  PrinterPorts& t = Table();
  if (!t.owned(port)) return;
  t.owned_mask_ = static_cast<std::uint8_t>(t.owned_mask_ & ~(1u << Index(port)));
  if (PrinterDevice* d = t.devices_[Index(port)]; d != nullptr) d->End();
}

void LinePrinter::Release(PrinterPorts& ports) {
  if (port_ != 0) ports.Release(port_);
  port_ = 0;
}

void LinePrinter::SetPosition(int row, int col) {
  constexpr int kMaxSetRow = 66;
  row_ = row < 0 ? 0 : (row > kMaxSetRow ? kMaxSetRow : row);
  col_ = col < 0 ? 0 : (col > kMaxMargin ? kMaxMargin : col);
}

// A bad number is refused before anything changes. A valid one gives up the current port first, so
// a failed take leaves the line without a printer but with its old position and margin.
format::Result<bool> LinePrinter::TryTake(PrinterPorts& ports, int port) {
  if (port < 1 || port > kPrinterPortCount) return kBadPrinterPort;
  Release(ports);
  if (!ports.Take(port)) return false;
  port_ = port;
  row_ = col_ = margin_ = 0;
  return true;
}

format::Status LinePrinter::Select(PrinterPorts& ports, int port) {
  if (port < 0 || port > kPrinterPortCount) return kBadPrinterPort;
  if (port == 0) {
    Release(ports);
    return {};
  }
  auto taken = TryTake(ports, port);
  if (!taken.ok()) return taken.status();
  return *taken ? format::Status() : format::Status(kPrinterNotAvailable);
}

format::Status LinePrinter::SetMargin(int n) {
  if (n < 0 || n > kMaxMargin) return kOutOfRange;
  margin_ = n;
  return {};
}

void LinePrinter::Track(unsigned char c) {
  switch (c) {
    case 0x08:
      if (col_ > margin_) --col_;
      return;
    case 0x09:
      // Stops lie every 8 columns from the margin: margin 3 and column 4 give 3 + 0 + 8 = 11.
      col_ = margin_ + ((col_ - margin_) & ~7) + 8;
      return;
    case 0x0C:
      col_ = row_ = 0;
      return;
    case 0x0A:
      row_ = row_ == kLastPrinterRow ? 0 : row_ + 1;
      return;
    case 0x0D:
      col_ = 0;
      return;
    default:
      if (c >= 0x20) ++col_;
      return;
  }
}

format::Status LinePrinter::Send(PrinterPorts& ports, PrinterWaits& waits, unsigned char c) {
  if (port_ == 0) {
    Track(c);
    return {};
  }
  PrinterDevice* device = ports.device(port_);
  if (device == nullptr) return kPrinterNotReady;
  device->WriteData(c);
  std::uint8_t status = device->ReadStatus();
  // The status was read once before the loop, so a printer that stays busy is read 1 + 39 + 340 =
  // 380 times before the failure is reported.
  for (int i = 0; !Ready(status) && i < kHostPolls + kTimedPolls; ++i) {
    if (Hopeless(status)) return FailureCode(status);
    format::Status s = i < kHostPolls ? waits.HostPoll() : waits.TimerWait(kPollWaitUnits);
    if (!s.ok()) return s;
    status = device->ReadStatus();
  }
  if (!Ready(status)) return FailureCode(status);
  // The strobe makes the printer accept the byte already on the data lines, so it must wait for a
  // ready status. Tracking comes last so that a failed character does not move the position.
  device->WriteControl(kControlStrobeOn);
  device->WriteControl(kControlStrobeOff);
  Track(c);
  return {};
}

format::Status LinePrinter::Put(PrinterPorts& ports, PrinterWaits& waits, unsigned char c) {
  if (margin_ > 0 && col_ == 0 && c != 0x0C && c != 0x0D && c != 0x0A) {
    for (int i = 0; i < margin_; ++i) {
      // The blanks go straight to Send, since Put would see column 0 again and recurse for the
      // first of them.
      format::Status s = Send(ports, waits, ' ');
      if (!s.ok()) return s;
    }
  }
  return Send(ports, waits, c);
}

format::Status LinePrinter::Write(PrinterPorts& ports, PrinterWaits& waits, std::string_view text) {
  for (char c : text) {
    format::Status s = Put(ports, waits, static_cast<unsigned char>(c));
    if (!s.ok()) return s;
  }
  return {};
}

format::Status LinePrinter::Eject(PrinterPorts& ports, PrinterWaits& waits) {
  if (port_ == 0) return {};
  return Put(ports, waits, 0x0C);
}

format::Status LinePrinter::MoveTo(PrinterPorts& ports, PrinterWaits& waits, int row, int col) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  format::Status s;
  // The form feed sets the row to 0, so the loop below counts line feeds from the top of the new
  // page.
  if (row < row_) s = Put(ports, waits, 0x0C);
  while (s.ok() && row_ < row) {
    const int before = row_;
    s = Put(ports, waits, 0x0A);
    // A target row past 65 is never reached by counting, and without this break the loop would
    // feed paper for ever.
    if (row_ == 0 && before == kLastPrinterRow) break;  // wrapped past the page
  }
  // The margin's blanks come in front of column 0's first character, so a
  // column counts from the margin once anything stands on the line.
  const bool there = col_ == margin_ + col || (col == 0 && col_ == 0);
  if (!s.ok() || there) return s;
  s = Put(ports, waits, 0x0D);
  // The first blank also brings out the margin: margin 2 and column 2 print four blanks. For
  // column 0 nothing follows the 0x0D, and the margin waits for the next character.
  for (int i = 0; s.ok() && i < col; ++i) s = Put(ports, waits, ' ');
  return s;
}

}  // namespace runtime::screen
