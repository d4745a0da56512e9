// Where the screen layer's bytes go: the host's output service in a run, a
// buffer in tests. A failed write is the host's error (a broken
// connection), passed up unchanged to end the command.
#ifndef RUNTIME_SCREEN_OUTPUT_SINK_H_
#define RUNTIME_SCREEN_OUTPUT_SINK_H_

#include <string_view>

#include "format/status.h"

namespace runtime::screen {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual format::Status Write(std::string_view bytes) = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_OUTPUT_SINK_H_
