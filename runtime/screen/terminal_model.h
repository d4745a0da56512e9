// The runtime's model of the caller's terminal: it watches every byte sent
// to the screen and keeps the cursor where the terminal has it, so that @
// commands can place text with short cursor moves and ROW()/COL() can
// answer. It sends nothing itself and never fails: any byte stream leaves it
// in a defined state with the cursor on the screen.
//
// Parser states:
//
//   kText --ESC--> kEscape --"["--> kCsi --final byte--> kText
//                     |               |
//                     +--other-->kText +--control byte: abandon, then the
//                                         byte is taken as text
#ifndef RUNTIME_SCREEN_TERMINAL_MODEL_H_
#define RUNTIME_SCREEN_TERMINAL_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime::screen {

class TerminalModel {
 public:
  // REQUIRES: 1 <= width <= kMaxTerminalColumns, 1 <= height <= kMaxTerminalRows
  // (other values are clamped into that range).
  TerminalModel(int width, int height);

  void Feed(std::string_view bytes);
  void Feed(char byte);
  // Feeds `bytes` up to the first line end, backspace or tab that comes
  // while the model is unsure (see sure()); returns how many it fed.
  std::size_t FeedUpToUnsureMove(std::string_view bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool wrap() const { return wrap_; }
  // False after text ended in the last column with wrap on, until the
  // cursor is placed absolutely again: a terminal that wraps only at the
  // next character (as most do today) still has its cursor in that column,
  // where one that wraps at once has it on the next row, and a short move,
  // a line end or a clear goes elsewhere on each. One more character takes
  // both to the same cell again, when nothing else came between.
  bool sure() const { return sure_; }
  // True while an escape sequence has been started and not finished.
  bool in_sequence() const { return state_ != State::kText; }

 private:
  enum class State : std::uint8_t { kText, kEscape, kCsi };

  void Text(unsigned char c);
  void StartCsi();
  void Csi(unsigned char c);
  void Execute(unsigned char final_byte);
  int Count() const { return param_[0] == 0 ? 1 : param_[0]; }

  int width_;
  int height_;
  int row_ = 0;
  int col_ = 0;
  int saved_row_ = 0;
  int saved_col_ = 0;
  bool wrap_ = true;
  bool sure_ = true;
  bool pending_wrap_ = false;  // text just ended in the last column, nothing since
  bool saved_sure_ = true;

  State state_ = State::kText;
  int param_[2] = {0, 0};
  int param_index_ = 0;
  bool private_ = false;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_TERMINAL_MODEL_H_
