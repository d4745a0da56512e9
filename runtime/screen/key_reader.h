// Where line input and READ take their keys from: the keyboard layer in a
// run, a list in tests.
#ifndef RUNTIME_SCREEN_KEY_READER_H_
#define RUNTIME_SCREEN_KEY_READER_H_

#include "format/status.h"

namespace runtime::screen {

class KeyReader {
 public:
  virtual ~KeyReader() = default;
  // Waits for the next key code (0 for a request that gave no key).
  virtual format::Result<int> Next() = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_KEY_READER_H_
