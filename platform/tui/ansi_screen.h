// The window kit on a real terminal: the cell grid of CellScreen is shown
// with ANSI sequences (colours from the attribute bytes, code page 437 as
// UTF-8) whenever the program waits for a key, and keys are read in raw
// mode, with the terminal's cursor and function key sequences turned into
// extended keys. The terminal is restored when the screen is destroyed.
#ifndef PLATFORM_TUI_ANSI_SCREEN_H_
#define PLATFORM_TUI_ANSI_SCREEN_H_

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/cell_screen.h"

namespace platform::tui {

// The ANSI select-graphic-rendition sequence for a PC attribute byte: low
// nibble foreground (bit 3 bright), bits 4-6 background. The blink bit is
// not shown.
std::string AttributeSequence(std::uint8_t attr);

// The bytes that bring a terminal showing `shown` to `screen`, and updates
// `shown`. With `full`, every cell is drawn.
std::string RenderChanges(const CellScreen& screen, std::array<Cell, kRows * kCols>& shown,
                          bool full);

// Turns bytes read from a terminal into key bytes: ordinary bytes as they
// are (LF and CR as Enter, DEL as Backspace), known cursor and function
// key sequences as 0 and the scan code, a lone ESC as Esc. Unknown
// sequences are dropped.
std::vector<int> DecodeKeys(std::string_view bytes);

// Whether a terminal of this TERM value (and NO_COLOR setting) shows no
// colours: NO_COLOR set, or a terminal type without colour.
bool MonochromeTerminal(const char* term, const char* no_color);

// True when both descriptors are terminals, so that the full-screen
// interface can be driven.
bool IsInteractive(int in_fd, int out_fd);

class AnsiScreen : public CellScreen {
 public:
  // Enters raw mode and the alternate screen on `out_fd` when `in_fd` is a
  // terminal. `monochrome` is the terminal's own report.
  AnsiScreen(int in_fd, int out_fd, bool monochrome);
  ~AnsiScreen() override;
  AnsiScreen(const AnsiScreen&) = delete;
  AnsiScreen& operator=(const AnsiScreen&) = delete;

  bool IsMonochrome() const override { return monochrome_; }
  // Shows what was drawn, then waits for a key.
  int ReadKey() override;
  void Beep(int hertz, int milliseconds) override;
  // Shows what was drawn since the last call.
  void Flush() override { Present(); }
  void Present();

 private:
  void Emit(std::string_view bytes);

  int in_fd_;
  int out_fd_;
  bool monochrome_;
  bool raw_ = false;
  bool full_ = true;
  bool shown_cursor_visible_ = true;
  std::array<Cell, kRows * kCols> shown_{};
  std::deque<int> pending_;
  std::vector<unsigned char> saved_termios_;  // the terminal settings to restore
};

}  // namespace platform::tui

#endif  // PLATFORM_TUI_ANSI_SCREEN_H_
