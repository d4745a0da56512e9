// Printer output: the printer ports LPT1 to LPT4 shared by all lines of the
// process, each owned by at most one line at a time, and one line's printer
// with its position (PROW, PCOL), left margin and the port protocol.
//
// The port protocol is that of the PC parallel port (data, status and
// control registers), behind PrinterDevice so that the host can map a port
// to any destination and tests can play a busy or paper-out printer. The
// waits between status polls go through PrinterWaits (the host's poll and
// its timer).
#ifndef RUNTIME_SCREEN_PRINTER_H_
#define RUNTIME_SCREEN_PRINTER_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "format/status.h"

namespace runtime::screen {

inline constexpr int kPrinterPortCount = 4;
// PROW counts line feeds and comes back to 0 after this row.
inline constexpr int kLastPrinterRow = 65;
inline constexpr int kMaxMargin = 255;
// Status polls while the printer is not ready: first with a host poll
// between them, then with a timer wait of kPollWaitUnits between them.
inline constexpr int kHostPolls = 39;
inline constexpr int kTimedPolls = 340;
inline constexpr int kPollWaitUnits = 8;

// Status register bits of the PC parallel port.
inline constexpr std::uint8_t kStatusMask = 0xF8;
inline constexpr std::uint8_t kStatusReady = 0xD8;  // not busy, no ack, paper, selected, no error
inline constexpr std::uint8_t kStatusPaperOut = 0x20;
inline constexpr std::uint8_t kStatusNoError = 0x08;  // low when the printer reports an error
// Control register values that pulse the strobe.
inline constexpr std::uint8_t kControlStrobeOn = 0x0D;
inline constexpr std::uint8_t kControlStrobeOff = 0x0C;

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual void WriteData(std::uint8_t byte) = 0;      // port address
  virtual std::uint8_t ReadStatus() = 0;              // address + 1
  virtual void WriteControl(std::uint8_t value) = 0;  // address + 2
  // `line` is the context of the asking line's port table (see
  // PrinterPorts::set_line).
  // Whether the port is there at all (a port that is not never comes).
  virtual bool Present(const void* /*line*/) const { return true; }
  // A line takes the port (the print job begins; false when the printer
  // cannot be reached) and leaves it (the job ends).
  virtual bool Begin(void* /*line*/) { return true; }
  virtual void End() {}
};

class PrinterWaits {
 public:
  virtual ~PrinterWaits() = default;
  // A host poll: other lines may run. A failure (the caller dropped) ends
  // the output with that code.
  virtual format::Status HostPoll() = 0;
  // A wait of `units` of the host's timer.
  virtual format::Status TimerWait(int units) = 0;
};

// The ports of the process: which exist (a present device) and which are
// owned. One instance for all lines, in the module's shared state; a line's
// own table may stand in for it (Share), so that every line sees the same
// ports and owners.
class PrinterPorts {
 public:
  // From now on every call goes to `shared` (nullptr: this table again).
  void Share(PrinterPorts* shared) { shared_ = shared == this ? nullptr : shared; }
  // What this table's line hands the devices when it asks for a port (its
  // own, never shared).
  void set_line(void* line) { line_ = line; }

  // REQUIRES: 1 <= port <= 4 for the port functions below.
  void set_device(int port, PrinterDevice* device) { Table().devices_[Index(port)] = device; }
  bool exists(int port) const {
    const PrinterDevice* d = Table().devices_[Index(port)];
    return d != nullptr && d->Present(line_);
  }
  bool owned(int port) const { return (Table().owned_mask_ >> Index(port) & 1u) != 0; }
  PrinterDevice* device(int port) const { return Table().devices_[Index(port)]; }
  std::uint8_t owned_mask() const { return Table().owned_mask_; }

  // Takes the port for a line, beginning its print job: false when it does
  // not exist, is owned or its printer cannot be reached.
  bool Take(int port);
  // Ends the job of an owned port and frees it.
  void Release(int port);

 private:
  static std::size_t Index(int port) { return static_cast<std::size_t>(port - 1); }
  PrinterPorts& Table() { return shared_ != nullptr ? *shared_ : *this; }
  const PrinterPorts& Table() const { return shared_ != nullptr ? *shared_ : *this; }

  std::array<PrinterDevice*, kPrinterPortCount> devices_{};
  std::uint8_t owned_mask_ = 0;
  PrinterPorts* shared_ = nullptr;
  void* line_ = nullptr;
};

// One line's printer.
class LinePrinter {
 public:
  int port() const { return port_; }  // 1..4, 0 for none
  int row() const { return row_; }    // PROW()
  int col() const { return col_; }    // PCOL()
  int margin() const { return margin_; }

  // SET PRINTER TO [LPTn]: releases the line's port, then with port 1..4
  // takes it (124 when it does not exist or another line owns it; the line
  // has no printer then). Port 0 only releases; another number is 123.
  // Taking a port sets PROW, PCOL and the margin to 0.
  format::Status Select(PrinterPorts& ports, int port);
  // GETLPT(n): as Select, but a port that cannot be taken gives false.
  format::Result<bool> TryTake(PrinterPorts& ports, int port);
  // At the end of the run.
  void Release(PrinterPorts& ports);
  // SETPRC(row, col): the row cut to 66, the column to 255 (negative
  // values to 0).
  void SetPosition(int row, int col);

  // SET MARGIN TO n: 0 to 255, else 1085.
  format::Status SetMargin(int n);

  // Printer output of text: each character after the margin rule, with
  // the position tracked. Without a port the characters are dropped (the
  // position is still tracked). A printer that does not become ready gives
  // 125, or 126 for paper out and error patterns; the position stays where
  // it was before the failing character.
  format::Status Write(PrinterPorts& ports, PrinterWaits& waits, std::string_view text);
  // EJECT: a form feed; nothing without a port.
  format::Status Eject(PrinterPorts& ports, PrinterWaits& waits);
  // @ row,col SAY with SET DEVICE TO PRINTER: a row above the current one
  // ejects first; 0x0A per row down; 0x0D and blanks to reach the column.
  format::Status MoveTo(PrinterPorts& ports, PrinterWaits& waits, int row, int col);

 private:
  format::Status Put(PrinterPorts& ports, PrinterWaits& waits, unsigned char c);
  format::Status Send(PrinterPorts& ports, PrinterWaits& waits, unsigned char c);
  void Track(unsigned char c);

  int port_ = 0;
  int row_ = 0;
  int col_ = 0;
  int margin_ = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_PRINTER_H_
