// The drawing half of the window kit on a cell grid. MemoryScreen and
// AnsiScreen add the keyboard, the bell and the monochrome report.
#ifndef PLATFORM_TUI_CELL_SCREEN_H_
#define PLATFORM_TUI_CELL_SCREEN_H_

#include <array>
#include <string>
#include <vector>

#include "platform/tui/screen.h"

namespace platform::tui {

// Window limit: windows nest a few levels deep in practice; the stack is
// bounded so a runaway caller cannot grow it without end.
inline constexpr int kMaxWindows = 16;

class CellScreen : public Screen {
 public:
  void Fill(int row, int col, int rows, int cols, std::uint8_t ch, std::uint8_t attr) override;
  void Write(int row, int col, std::string_view text, std::uint8_t attr) override;
  void SetAttribute(int row, int col, int rows, int cols, std::uint8_t attr) override;
  void OpenWindow(int row, int col, int rows, int cols, std::uint8_t attr, std::uint8_t border_attr,
                  Frame frame) override;
  void CloseWindow() override;
  SavedRect Save(int row, int col, int rows, int cols) const override;
  void Restore(const SavedRect& rect) override;
  void HideCursor() override { cursor_visible_ = false; }
  void RestoreCursor() override { cursor_visible_ = true; }

  // Inspection, for tests and the terminal renderer.
  // REQUIRES: 1 <= row <= kRows, 1 <= col <= kCols.
  const Cell& At(int row, int col) const {
    return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  }
  // The characters of columns col .. col + width - 1 of a row (clipped).
  std::string Text(int row, int col = 1, int width = kCols) const;
  bool cursor_visible() const { return cursor_visible_; }
  int open_windows() const { return static_cast<int>(windows_.size()); }

 private:
  Cell& CellAt(int row, int col) {
    return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  }

  std::array<Cell, kRows * kCols> cells_{};
  std::vector<SavedRect> windows_;
  bool cursor_visible_ = true;
};

// The UTF-8 form of a code page 437 byte (control bytes as their glyphs,
// as the PC's text mode shows them).
std::string_view Cp437ToUtf8(std::uint8_t ch);

}  // namespace platform::tui

#endif  // PLATFORM_TUI_CELL_SCREEN_H_
