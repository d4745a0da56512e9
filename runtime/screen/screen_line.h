// The screen layer's state of one line (one run slot): terminal model,
// colours, printer and alternate file state, keyboard and GET/READ state.
// Fixed sizes only; the module holds one per run slot
// (runtime/module/layers.h).
#ifndef RUNTIME_SCREEN_SCREEN_LINE_H_
#define RUNTIME_SCREEN_SCREEN_LINE_H_

namespace runtime::screen {

struct ScreenLine {
  // Filled by the screen and input layers.
  int reserved = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_SCREEN_LINE_H_
