// The text-mode screen and window kit: an 80 x 25 screen of code page 437
// characters with attribute bytes, drawn by rectangles, texts and bordered
// windows that remember what they cover, and a keyboard that delivers one
// byte at a time (an extended key, a function or cursor key, arrives as 0
// followed by its scan code). Rows and columns count from 1. Everything
// drawn outside the screen is clipped.
//
// Implementations: MemoryScreen (a cell grid with scripted keys, for tests)
// and AnsiScreen (the same grid shown on a terminal with ANSI sequences,
// keys read in raw mode). Both build on CellScreen, which does the drawing.
#ifndef PLATFORM_TUI_SCREEN_H_
#define PLATFORM_TUI_SCREEN_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::tui {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A saved screen rectangle, restored where it was taken.
struct SavedRect {
  int row = 1, col = 1, rows = 0, cols = 0;
  std::vector<Cell> cells;  // rows * cols, row by row (clipped part only)
};

// Key bytes. Extended keys: ReadKey returns 0, then one of the scan codes.
namespace key {
inline constexpr int kNone = -1;  // no more input: the keyboard is closed
inline constexpr int kExtended = 0;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
// Scan codes.
inline constexpr int kF1 = 59;
inline constexpr int kF2 = 60;
inline constexpr int kF3 = 61;
inline constexpr int kF4 = 62;
inline constexpr int kF5 = 63;
inline constexpr int kF6 = 64;
inline constexpr int kF7 = 65;
inline constexpr int kF8 = 66;
inline constexpr int kF9 = 67;
inline constexpr int kF10 = 68;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
}  // namespace key

// Border choices of OpenWindow.
enum class Frame : int {
  kNone = 0,
  kSingle = 1,
  kDouble = 2,
  kDoubleTop = 3,  // double top and bottom, single sides
};

class Screen {
 public:
  virtual ~Screen() = default;

  // Sets every cell of the rectangle to `ch` with `attr`.
  virtual void Fill(int row, int col, int rows, int cols, std::uint8_t ch, std::uint8_t attr) = 0;
  // Writes `text` (code page 437 bytes) from (row, col) to the right.
  virtual void Write(int row, int col, std::string_view text, std::uint8_t attr) = 0;
  // Changes the attribute of every cell of the rectangle, keeping the characters.
  virtual void SetAttribute(int row, int col, int rows, int cols, std::uint8_t attr) = 0;
  // Opens a window: saves what it covers, clears it with `attr` and draws
  // its border in `border_attr`. Windows nest; CloseWindow closes the top one.
  virtual void OpenWindow(int row, int col, int rows, int cols, std::uint8_t attr,
                          std::uint8_t border_attr, Frame frame) = 0;
  // Restores what the top window covered. No effect without an open window.
  virtual void CloseWindow() = 0;
  virtual SavedRect Save(int row, int col, int rows, int cols) const = 0;
  virtual void Restore(const SavedRect& rect) = 0;
  virtual void HideCursor() = 0;
  virtual void RestoreCursor() = 0;
  // True when the display shows no colours.
  virtual bool IsMonochrome() const = 0;
  // The next key byte, waiting for it; key::kNone when input has ended.
  virtual int ReadKey() = 0;
  virtual void Beep(int hertz, int milliseconds) = 0;
  // Shows what has been drawn so far (a screen that draws lazily shows it
  // at the latest when the next key is read).
  virtual void Flush() = 0;
};

}  // namespace platform::tui

#endif  // PLATFORM_TUI_SCREEN_H_
