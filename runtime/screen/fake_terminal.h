// A terminal for tests: it turns the byte stream the runtime sends into a
// grid of cells (characters and attributes), as the caller's ANSI terminal
// would show it, so tests compare screens instead of byte streams. It is
// written apart from TerminalModel on purpose: when the two disagree about
// the cursor, a screen test shows it.
//
// It behaves as an ANSI BBS terminal: the cursor wraps as soon as the last
// column is written (when wrap is on), writing past the last row scrolls,
// a form feed clears the screen. With host_line_ends (the default) 0x0D and
// 0x0A each end the line as the host's CR LF does; without, CR only returns
// and LF only goes down.
#ifndef RUNTIME_SCREEN_FAKE_TERMINAL_H_
#define RUNTIME_SCREEN_FAKE_TERMINAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen/output_sink.h"

namespace runtime::screen {

struct CellAttr {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool inverse = false;
  bool hidden = false;
  friend bool operator==(const CellAttr&, const CellAttr&) = default;
};

struct Cell {
  unsigned char ch = ' ';
  CellAttr attr;
};

class FakeTerminal : public OutputSink {
 public:
  FakeTerminal(int width, int height, bool host_line_ends = true);

  // OutputSink: everything written is kept (stream()) and shown.
  format::Status Write(std::string_view bytes) override;
  void Feed(std::string_view bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool wrap() const { return wrap_; }
  int scrolls() const { return scrolls_; }
  const Cell& at(int row, int col) const;
  const std::string& stream() const { return stream_; }

  // One row as text. Box characters of code page 437 show as ASCII (single
  // corners "+", "-" and "|"; double corners "#", "=" and "H"), other bytes
  // above 0x7E as "?".
  std::string RowText(int row) const;
  // The whole screen, one row per line, trailing blanks kept.
  std::string ScreenText() const;
  // The attribute runs of one row: "col:fg/bg[flags]" for each change from
  // the column before, flags B bold, U underline, K blink, I inverse, X
  // hidden; e.g. "0:7/0 10:0/7I".
  std::string AttrRuns(int row) const;

  // What happens when a test host fails: the next writes return this code.
  void FailWrites(format::ErrorCode code) { fail_ = code; }

 private:
  void Put(unsigned char c);
  void LineFeed();
  void Csi(unsigned char final_byte);
  void EraseCells(int row, int from, int to);
  void Sgr();

  int width_;
  int height_;
  bool host_line_ends_;
  std::vector<Cell> cells_;
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
  bool wrap_ = true;
  int scrolls_ = 0;
  CellAttr attr_;
  std::string stream_;
  format::ErrorCode fail_ = format::ErrorCode::kOk;

  enum class State : std::uint8_t { kText, kEscape, kCsi } state_ = State::kText;
  std::vector<int> params_;
  bool have_digit_ = false;
  bool private_ = false;
  int semicolons_ = 0;
};

// Bytes as a readable line for golden files: ESC as "\e", other controls
// and bytes above 0x7E as "\xNN", a backslash as "\\".
std::string EscapeBytes(std::string_view bytes);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_FAKE_TERMINAL_H_
