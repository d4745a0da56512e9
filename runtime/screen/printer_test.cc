/*
 * Exercises LinePrinter and PrinterPorts against scripted hardware, with no real port or timer.
 * Each test builds a Rig, which wires fake devices into a port table, then selects a port and
 * drives output through Write, MoveTo or Eject. The fake device replays status bytes and records
 * what was strobed, while the fake waits count polls instead of sleeping. Checks then compare the
 * printed bytes, the wait counts and the tracked row and column. A port has to be selected before
 * output, or the characters are only tracked.
 */
#include "runtime/screen/printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

using format::ErrorCode;

// A port whose status reads come from a script (then `steady` for ever);
// it keeps the bytes that were strobed and every register access.
class ScriptedPort : public PrinterDevice {
 public:
  void WriteData(std::uint8_t byte) override {
    data_ = byte;
    log += "D";
  }
  // Once the script is used up the steady value answers each read, so a test can set a fixed
  // number of busy reads followed by a ready printer, or a state that never ends.
  std::uint8_t ReadStatus() override {
    ++status_reads;
    if (next_ < script.size()) return script[next_++];
    return steady;
  }
  void WriteControl(std::uint8_t value) override {
    log += value == kControlStrobeOn ? "S" : "s";
    // A byte counts as printed only when the strobe ends. One that was put on the data lines but
    // never strobed shows up as "D" in the log and not in printed.
    if (value == kControlStrobeOff) printed += static_cast<char>(data_);
  }

  std::vector<std::uint8_t> script;
  std::uint8_t steady = kStatusReady;
  std::string printed;
  std::string log;
  int status_reads = 0;

 private:
  std::size_t next_ = 0;
  std::uint8_t data_ = 0;
};

// Returns at once from every wait, so the full polling limit can be run without delay. Only the
// host poll can be made to fail; its default result is success.
class CountingWaits : public PrinterWaits {
 public:
  format::Status HostPoll() override {
    ++host_polls;
    return host_poll_result;
  }
  format::Status TimerWait(int units) override {
    ++timer_waits;
    units_ += units;
    return {};
  }
  int host_polls = 0;
  int timer_waits = 0;
  int units_ = 0;
  format::Status host_poll_result;
};

// Ports 1 and 3 have devices, while 2 and 4 stay empty to stand for ports that do not exist. The
// table holds pointers into this same object, so a copied Rig would still point at the devices of
// the first.
struct Rig {
  Rig() {
    ports.set_device(1, &lpt1);
    ports.set_device(3, &lpt3);
  }
  ScriptedPort lpt1, lpt3;
  PrinterPorts ports;
  CountingWaits waits;
};

TEST(PrinterTest, OwnershipOfThePorts) {
  Rig rig;
  LinePrinter a, b;
  EXPECT_TRUE(a.Select(rig.ports, 1).ok());
  EXPECT_EQ(a.port(), 1);
  EXPECT_EQ(b.Select(rig.ports, 1).code(), kPrinterNotAvailable);  // owned by a
  EXPECT_TRUE(IsTrappable(kPrinterNotAvailable));
  EXPECT_EQ(b.Select(rig.ports, 2).code(), kPrinterNotAvailable);  // does not exist
  EXPECT_EQ(b.Select(rig.ports, 5).code(), kBadPrinterPort);
  EXPECT_EQ(b.port(), 0);
  auto taken = b.TryTake(rig.ports, 3);
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(*taken);
  taken = b.TryTake(rig.ports, 1);  // releases 3 first, then fails
  ASSERT_TRUE(taken.ok());
  EXPECT_FALSE(*taken);
  EXPECT_EQ(b.port(), 0);
  EXPECT_FALSE(rig.ports.owned(3));
  // Port 0 means release for Select only; TryTake refuses it as a bad number.
  EXPECT_EQ(b.TryTake(rig.ports, 0).status().code(), kBadPrinterPort);
  // Bit 0 stands for port 1, so 0x01 says that only a's port is still owned.
  EXPECT_EQ(rig.ports.owned_mask(), 0x01);
  EXPECT_TRUE(a.Select(rig.ports, 0).ok());  // SET PRINTER TO alone
  EXPECT_EQ(rig.ports.owned_mask(), 0x00);
  EXPECT_TRUE(b.Select(rig.ports, 1).ok());
  b.Release(rig.ports);
  EXPECT_EQ(rig.ports.owned_mask(), 0x00);
}

TEST(PrinterTest, TakingAPortResetsThePosition) {
  Rig rig;
  LinePrinter p;
  ASSERT_TRUE(p.Select(rig.ports, 1).ok());
  ASSERT_TRUE(p.SetMargin(4).ok());
  // This leaves row 1, column 6 (margin 4 plus two letters) and margin 4, so the zeros checked
  // below can only come from taking port 3.
  ASSERT_TRUE(p.Write(rig.ports, rig.waits, "ab\n").ok());
  ASSERT_TRUE(p.Select(rig.ports, 3).ok());
  EXPECT_EQ(p.row(), 0);
  EXPECT_EQ(p.col(), 0);
  EXPECT_EQ(p.margin(), 0);
}

TEST(PrinterTest, TrackingAndMargin) {
  const struct {
    int margin;
    std::string_view text;
    std::string_view printed;
    int row, col;
  } kCases[] = {
      {0, "abc", "abc", 0, 3},
      {0, "abc\r", "abc\r", 0, 0},
      {0, "abc\n", "abc\n", 1, 3},  // a line feed keeps the column
      {0, "ab\x08\x08\x08", "ab\x08\x08\x08", 0, 0},
      {0, "a\tb", "a\tb", 0, 9},
      {0, "abcdefgh\t", "abcdefgh\t", 0, 16},
      {0, "ab\x0C", "ab\x0C", 0, 0},
      {0, "\x07\x1b", "\x07\x1b", 0, 0},  // other controls do not move
      {3, "ab", "   ab", 0, 5},
      {3, "ab\r\ncd", "   ab\r\n   cd", 1, 5},
      {3, "\x0C\r\n", "\x0C\r\n", 1, 0},               // no margin before FF, CR, LF
      {3, "a\x08\x08\x08", "   a\x08\x08\x08", 0, 3},  // not below the margin
      {3, "a\t", "   a\t", 0, 11},                     // tab stops counted from the margin
  };
  // A new rig and printer for each case keep position and printed bytes from carrying over. In
  // "ab\r\ncd" with margin 3, the 0x0D returns to column 0, the line feed draws no margin, and the
  // "c" brings three blanks, ending at column 5.
  for (const auto& c : kCases) {
    SCOPED_TRACE(EscapeBytes(c.text));
    Rig rig;
    LinePrinter p;
    ASSERT_TRUE(p.Select(rig.ports, 1).ok());
    ASSERT_TRUE(p.SetMargin(c.margin).ok());
    ASSERT_TRUE(p.Write(rig.ports, rig.waits, c.text).ok());
    EXPECT_EQ(EscapeBytes(rig.lpt1.printed), EscapeBytes(c.printed));
    EXPECT_EQ(p.row(), c.row);
    EXPECT_EQ(p.col(), c.col);
  }
}

TEST(PrinterTest, RowWrapsAfter65) {
  Rig rig;
  LinePrinter p;
  ASSERT_TRUE(p.Select(rig.ports, 1).ok());
  // Row 65 is still a valid row, so 65 feeds from row 0 do not wrap; the 66th does.
  ASSERT_TRUE(p.Write(rig.ports, rig.waits, std::string(65, '\n')).ok());
  EXPECT_EQ(p.row(), 65);
  ASSERT_TRUE(p.Write(rig.ports, rig.waits, "\n").ok());
  EXPECT_EQ(p.row(), 0);
}

TEST(PrinterTest, MarginLimits) {
  LinePrinter p;
  EXPECT_TRUE(p.SetMargin(255).ok());
  EXPECT_EQ(p.SetMargin(256).code(), kOutOfRange);
  EXPECT_EQ(p.SetMargin(-1).code(), kOutOfRange);
  // Refused values leave the earlier margin in place.
  EXPECT_EQ(p.margin(), 255);
  EXPECT_TRUE(p.SetMargin(0).ok());
}

TEST(PrinterTest, WithoutAPortCharactersAreDroppedButTracked) {
  Rig rig;
  LinePrinter p;
  ASSERT_TRUE(p.Write(rig.ports, rig.waits, "abc\n").ok());
  EXPECT_EQ(p.row(), 1);
  EXPECT_EQ(p.col(), 3);
  // A form feed sent through Put would have been tracked and reset the row to 0. Eject returns
  // before that, so the row stays 1.
  ASSERT_TRUE(p.Eject(rig.ports, rig.waits).ok());  // EJECT: nothing without a port
  EXPECT_EQ(p.row(), 1);
  EXPECT_TRUE(rig.lpt1.printed.empty());
}

TEST(PrinterTest, PortProtocol) {
  Rig rig;
  LinePrinter p;
  ASSERT_TRUE(p.Select(rig.ports, 1).ok());
  ASSERT_TRUE(p.Write(rig.ports, rig.waits, "a").ok());
  EXPECT_EQ(rig.lpt1.log, "DSs");  // data, status ready, strobe on and off
  EXPECT_EQ(rig.waits.host_polls, 0);
  ASSERT_TRUE(p.Eject(rig.ports, rig.waits).ok());
  EXPECT_EQ(EscapeBytes(rig.lpt1.printed), "a\\x0C");
  EXPECT_EQ(p.row(), 0);
  EXPECT_EQ(p.col(), 0);
}

TEST(PrinterTest, BusyPrinterIsWaitedFor) {
  // Paper-out is clear and no-error is set here, so the wait runs on instead of ending at the
  // first read.
  const std::uint8_t kBusy = 0x58;  // busy, otherwise fine
  const struct {
    int busy_reads;
    bool ok;
    int host_polls, timer_waits;
  } kCases[] = {
      {1, true, 1, 0},      {39, true, 39, 0},     {40, true, 39, 1},
      {379, true, 39, 340}, {380, false, 39, 340},
  };
  // Each busy read costs one wait, and the host polls are used up first: 40 busy reads take 39
  // host polls and 1 timer wait. After 379 the last read finds the printer ready; with 380 that
  // read is still busy and the write fails.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.busy_reads);
    Rig rig;
    rig.lpt1.script.assign(static_cast<std::size_t>(c.busy_reads), kBusy);
    LinePrinter p;
    ASSERT_TRUE(p.Select(rig.ports, 1).ok());
    format::Status s = p.Write(rig.ports, rig.waits, "x");
    EXPECT_EQ(s.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(s.code(), kPrinterNotReady);
    }
    EXPECT_EQ(rig.waits.host_polls, c.host_polls);
    EXPECT_EQ(rig.waits.timer_waits, c.timer_waits);
    EXPECT_EQ(rig.waits.units_, 8 * c.timer_waits);
    EXPECT_EQ(p.col(), c.ok ? 1 : 0);  // a failure leaves the position
  }
}

TEST(PrinterTest, PaperOutAndErrorEndTheWaitAtOnce) {
  const struct {
    std::uint8_t status;
    ErrorCode want;
  } kCases[] = {
      {0xF8, kPrinterOutOfPaper},  // paper out: 0xF8 ^ 0x48 = 0xB0
      {0x80, kPrinterOutOfPaper},  // error, not selected: 0x80 ^ 0x48 = 0xC8
      {0xD0, kPrinterNotReady},    // error bit only
      {0x78, kPrinterNotReady},    // busy and paper out
  };
  // Each pattern has paper-out set or no-error clear, so the first read settles it. One status
  // read for "xy" also shows that Write stops at the first failing character.
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    Rig rig;
    rig.lpt1.steady = c.status;
    LinePrinter p;
    ASSERT_TRUE(p.Select(rig.ports, 1).ok());
    EXPECT_EQ(p.Write(rig.ports, rig.waits, "xy").code(), c.want);
    EXPECT_EQ(rig.waits.host_polls, 0);
    EXPECT_EQ(rig.lpt1.status_reads, 1);
    EXPECT_TRUE(rig.lpt1.printed.empty());
  }
  EXPECT_TRUE(IsTrappable(kPrinterNotReady));
  EXPECT_TRUE(IsTrappable(kPrinterOutOfPaper));
}

TEST(PrinterTest, ADroppedCallerEndsTheWait) {
  Rig rig;
  rig.lpt1.steady = 0x58;
  rig.waits.host_poll_result = ErrorCode::kMiscIo;
  LinePrinter p;
  ASSERT_TRUE(p.Select(rig.ports, 1).ok());
  // The poll's own code comes back unchanged, not a printer code, and the first failed poll ends
  // the wait.
  EXPECT_EQ(p.Write(rig.ports, rig.waits, "x").code(), ErrorCode::kMiscIo);
  EXPECT_EQ(rig.waits.host_polls, 1);
}

TEST(PrinterTest, SayPlacement) {
  Rig rig;
  LinePrinter p;
  ASSERT_TRUE(p.Select(rig.ports, 1).ok());
  ASSERT_TRUE(p.MoveTo(rig.ports, rig.waits, 2, 3).ok());
  ASSERT_TRUE(p.Write(rig.ports, rig.waits, "ab").ok());
  ASSERT_TRUE(p.MoveTo(rig.ports, rig.waits, 2, 5).ok());  // already there
  ASSERT_TRUE(p.MoveTo(rig.ports, rig.waits, 3, 1).ok());
  // The form feed leaves row 0 and column 0, and one line feed reaches row 1. Column 0 is then
  // already right, so no 0x0D is sent.
  ASSERT_TRUE(p.MoveTo(rig.ports, rig.waits, 1, 0).ok());  // above: a new page
  EXPECT_EQ(EscapeBytes(rig.lpt1.printed), "\\x0A\\x0A\\x0D   ab\\x0A\\x0D \\x0C\\x0A");
  EXPECT_EQ(p.row(), 1);
  EXPECT_EQ(p.col(), 0);
  // With a margin the columns count from it.
  Rig m;
  LinePrinter q;
  ASSERT_TRUE(q.Select(m.ports, 1).ok());
  ASSERT_TRUE(q.SetMargin(2).ok());
  // Column 2 is not reached yet, so 0x0D is sent and then two margin blanks plus two column
  // blanks. The "x" ends at column 5, which is margin 2 plus 3, so the next MoveTo sends nothing
  // and "y" follows directly.
  ASSERT_TRUE(q.MoveTo(m.ports, m.waits, 0, 2).ok());
  ASSERT_TRUE(q.Write(m.ports, m.waits, "x").ok());
  ASSERT_TRUE(q.MoveTo(m.ports, m.waits, 0, 3).ok());
  ASSERT_TRUE(q.Write(m.ports, m.waits, "y").ok());
  EXPECT_EQ(EscapeBytes(m.lpt1.printed), "\\x0D    xy");
}

}  // namespace
}  // namespace runtime::screen
