// The memo editor's state of one line (one run slot): options, the text in
// memory, the work and hold files' state. Fixed sizes only; the module holds
// one per run slot (runtime/module/layers.h).
#ifndef RUNTIME_SCREEN_EDITOR_LINE_H_
#define RUNTIME_SCREEN_EDITOR_LINE_H_

namespace runtime::screen {

struct EditorLine {
  // Filled by the memo editor.
  int reserved = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_EDITOR_LINE_H_
