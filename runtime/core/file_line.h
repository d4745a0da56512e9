// The low-level file commands' state of one line (one run slot): the file
// slots, their buffers' places in the run pool and the last errors. Fixed
// sizes only; the module holds one per run slot (runtime/module/layers.h).
#ifndef RUNTIME_CORE_FILE_LINE_H_
#define RUNTIME_CORE_FILE_LINE_H_

namespace runtime {

struct FileLine {
  // Filled by the low-level file commands.
  int reserved = 0;
};

}  // namespace runtime

#endif  // RUNTIME_CORE_FILE_LINE_H_
