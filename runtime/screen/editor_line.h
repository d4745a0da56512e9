// The memo editor's state of one line (one run slot): options, the text in
// memory, the work and hold files' state. Fixed sizes only; the module holds
// one per run slot (runtime/module/layers.h).
#ifndef RUNTIME_SCREEN_EDITOR_LINE_H_
#define RUNTIME_SCREEN_EDITOR_LINE_H_

#include <cstdint>
#include <span>

#include "runtime/screen/editor_text.h"
#include "runtime/screen/memo_hold.h"
#include "runtime/screen/memo_print.h"

namespace runtime::screen {

// Editor option bits (SET EDITOR TO).
inline constexpr std::uint16_t kEditReadOnly = 0x0001;
inline constexpr std::uint16_t kEditNoMenu = 0x0002;
inline constexpr std::uint16_t kEditNoRFile = 0x0004;
inline constexpr std::uint16_t kEditNoRPath = 0x0008;
inline constexpr std::uint16_t kEditNoWFile = 0x0010;
inline constexpr std::uint16_t kEditNoWPath = 0x0020;
inline constexpr std::uint16_t kEditNoIStat = 0x0040;
inline constexpr std::uint16_t kEditIGrave = 0x0080;

struct EditorLine {
  std::uint16_t options = 0;           // SET EDITOR, start value 0
  int memo_width = kDefaultMemoWidth;  // SET MEMOWIDTH
  std::uint16_t read_options = 0;      // the copy taken when a READ starts
  bool panel_off = false;              // F1, for the rest of the READ
  TextStore text;
  HoldFile hold;

  // A READ starts: options copied, panel switch reset, no pending texts.
  void BeginRead(std::span<std::uint8_t> overflow) {
    read_options = options;
    panel_off = false;
    hold.BeginRead(overflow);
  }
  // The program ends: work and hold files closed and deleted.
  void EndProgram() {
    text.Close();
    hold.Close();
  }
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_EDITOR_LINE_H_
