// Where line input and READ take their keys from: the keyboard layer in a
// run, a list in tests.
#ifndef RUNTIME_SCREEN_KEY_READER_H_
#define RUNTIME_SCREEN_KEY_READER_H_

#include "format/status.h"

namespace runtime::screen {

// What NextWithin gives when no key came within its wait.
inline constexpr int kNoKeyYet = -0x8000;

class KeyReader {
 public:
  virtual ~KeyReader() = default;
  // Waits for the next key code (0 for a request that gave no key).
  virtual format::Result<int> Next() = 0;
  // As Next, but a reader may give up after a short wait with kNoKeyYet,
  // so that a READ can look at its fields meanwhile. The default waits.
  virtual format::Result<int> NextWithin() { return Next(); }
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_KEY_READER_H_
