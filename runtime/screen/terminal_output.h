// Output to the caller's screen: every byte goes to the output sink and
// through the terminal model, and the @ commands' placing, clearing, boxes
// and colours are built here from the model's cursor.
//
// Without ANSI, every cursor placement (and so every @ SAY, @ CLEAR and box)
// is code 1087, CLEAR is a form feed and colour switches are not sent.
// Rows and columns are 0-based; values off the screen are limited to it.
#ifndef RUNTIME_SCREEN_TERMINAL_OUTPUT_H_
#define RUNTIME_SCREEN_TERMINAL_OUTPUT_H_

#include <optional>
#include <string_view>

#include "format/status.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/output_sink.h"
#include "runtime/screen/terminal_model.h"

namespace runtime::screen {

struct TerminalInfo {
  int width = 80;   // columns, from the user record
  int height = 24;  // rows
  bool ansi = true;
};

class TerminalOutput {
 public:
  TerminalOutput(OutputSink& sink, const TerminalInfo& info);

  const TerminalModel& model() const { return model_; }
  bool ansi() const { return ansi_; }
  int row() const { return model_.row(); }  // ROW()
  int col() const { return model_.col(); }  // COL()

  // Any bytes: text of ? and ??, SAY text, sequences of other layers.
  format::Status Send(std::string_view bytes);
  // The line end of ?: one 0x0D (the host makes the terminal's line end).
  format::Status NewLine();

  // Cursor placement with the shortest move: nothing when the cursor is
  // there; ESC "[C", "[D", "[A", "[B" for one cell; ESC "[D" ESC "[B" for one
  // row down and one column left; else ESC "[row;colH" (1-based).
  format::Status MoveTo(int row, int col);
  // @ row,col SAY text.
  format::Status Say(int row, int col, std::string_view text);

  // CLEAR: ESC "[H" ESC "[J" ESC "[?7h"; a form feed without ANSI.
  format::Status Clear();
  // @ r1,c1 CLEAR TO r2,c2; the cursor ends at r1,c1. A reversed rectangle
  // clears nothing.
  format::Status ClearRect(int r1, int c1, int r2, int c2);
  // @ row,col CLEAR: to the bottom-right corner.
  format::Status ClearToEnd(int row, int col);
  // @ row,col alone: to the end of the line.
  format::Status ClearToEndOfLine(int row, int col);

  // @ r1,c1 TO r2,c2 [DOUBLE]. One row is a horizontal line, one column a
  // vertical line; a box ending in the last cell of the screen is drawn
  // with wrap off so that the terminal does not scroll. A reversed box draws
  // nothing.
  format::Status Box(int r1, int c1, int r2, int c2, bool double_line);

  // SET COLOR TO standard[,enhanced]: both texts are checked first (code
  // 10); the standard colour is then sent. Without an enhanced text the
  // enhanced colour stays.
  format::Status SetColours(std::string_view standard, std::optional<std::string_view> enhanced);
  // SET INTENSITY: with OFF the switch to the enhanced colour is never sent.
  void set_intensity(bool on) { intensity_ = on; }
  bool intensity() const { return intensity_; }
  format::Status UseStandardColour();
  format::Status UseEnhancedColour();
  std::string_view standard_sgr() const { return standard_.view(); }
  std::string_view enhanced_sgr() const { return enhanced_.view(); }

 private:
  int ClampRow(int r) const;
  int ClampCol(int c) const;
  format::Status SendRepeated(char c, int n);
  // ESC "[" row ";" col "H", 0-based row and column in range.
  format::Status SendPosition(int row, int col);

  OutputSink& sink_;
  TerminalModel model_;
  bool ansi_;
  bool intensity_ = true;
  SgrText standard_;
  SgrText enhanced_;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_TERMINAL_OUTPUT_H_
