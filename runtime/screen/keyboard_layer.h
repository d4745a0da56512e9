// The keyboard layer: the caller's terminal bytes turned into key codes,
// the type-ahead ring of SET TYPEAHEAD bytes, and the function-key texts of
// SET FUNCTION delivered in place of their keys.
//
// Key codes: an ordinary key is its byte; the cursor keys arrive as the
// control codes of the table below (Up 5, Down 24, Right 4, Left 19, Home 1,
// End 6), F1 as 28 and F2 to F10 as -1 to -9. A lone ESC (nothing after it
// within the wait) is 27; an unknown sequence is 0, no key.
//
//   ESC "[" A B C D H K    5 24 4 19 1 6     (with parameters: 0)
//   ESC "O" P Q            28 -1
//   ESC "O" R|w S|x t u q r p M             -2 -3 -4 -5 -6 -7 -8 -9
//
// In the ring an ordinary key is one byte, an extended key (F2..F10) a 0
// byte and its code byte; it comes back as 0xFF00 + code, a negative number.
// The raw bytes come from a RawKeys source (the run's key queue and the
// host's timer in a run, a script in tests). Nothing here can overflow: a
// full ring drops the key, as a typed-ahead keyboard does.
#ifndef RUNTIME_SCREEN_KEYBOARD_LAYER_H_
#define RUNTIME_SCREEN_KEYBOARD_LAYER_H_

#include <cstdint>
#include <string_view>

#include "format/status.h"
#include "runtime/screen/screen_line.h"

namespace runtime::screen {

inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyUp = 5;
inline constexpr int kKeyDown = 24;
inline constexpr int kKeyRight = 4;
inline constexpr int kKeyLeft = 19;
inline constexpr int kKeyHome = 1;
inline constexpr int kKeyEnd = 6;
inline constexpr int kKeyPgUp = 18;
inline constexpr int kKeyPgDn = 3;
inline constexpr int kKeyIns = 22;
inline constexpr int kKeyDel = 127;
inline constexpr int kKeyCtrlEnd = 23;  // also Ctrl-W
inline constexpr int kKeyCtrlHome = 29;
inline constexpr int kKeyF1 = 28;
inline constexpr int kKeyBackspace = 8;

class RawKeys {
 public:
  virtual ~RawKeys() = default;
  // The next byte without waiting; -1 when none is waiting.
  virtual format::Result<int> Poll() = 0;
  // Waits for a byte.
  virtual format::Result<int> Wait() = 0;
  // Waits the short time after an ESC; -1 when nothing came.
  virtual format::Result<int> WaitBriefly() = 0;
};

// SET TYPEAHEAD TO n: 0 switches the ring off, 1 is raised to 2; more than
// kMaxTypeahead is 1085. The keys in the ring are dropped.
format::Status SetTypeahead(KeyboardState& k, int n);
// CLEAR TYPEAHEAD: waiting bytes are read and dropped with the ring.
format::Status ClearTypeahead(KeyboardState& k, RawKeys& raw);

// Reads every waiting byte into the ring (translated).
format::Status CollectKeys(KeyboardState& k, RawKeys& raw);

// The next key: a function-key text's next character, a key of the ring,
// or one read from the source (waiting for it when `wait`). 0 when none
// (without waiting) or at the end of a function-key text. Sets LASTKEY.
format::Result<int> ReadKey(KeyboardState& k, RawKeys& raw, bool wait);
// NEXTKEY(): the key ReadKey would give now without waiting, not taken.
format::Result<int> PeekKey(KeyboardState& k, RawKeys& raw);

// SET FUNCTION n TO text: n 2..10 names F2..F10 (else 1085); an empty text
// removes the key's text.
format::Status SetFunctionText(KeyboardState& k, int n, std::string_view text);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_KEYBOARD_LAYER_H_
