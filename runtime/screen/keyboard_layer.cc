/*
 * Turns raw terminal bytes into key codes and hands them out one at a time, with or without
 * waiting. Bytes pass through the sequence translator into a byte ring held in KeyboardState;
 * ReadKey takes keys from there or, when the ring holds none, straight from the source. A function
 * key that has a text is replaced by that text, whose progress (text_key, text_at) sits in the
 * same state and is served before the ring.
 */
#include "runtime/screen/keyboard_layer.h"

#include <algorithm>

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// ESC "O" letters and their keys.
int KeypadKey(int c) {
  switch (c) {
    case 'P':
      return kKeyF1;
    case 'Q':
      return -1;
    case 'R':
    case 'w':
      return -2;
    case 'S':
    case 'x':
      return -3;
    case 't':
      return -4;
    case 'u':
      return -5;
    case 'q':
      return -6;
    case 'r':
      return -7;
    case 'p':
      return -8;
    case 'M':
      return -9;
    default:
      return 0;
  }
}

int CursorKey(int c) {
  switch (c) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'K':
      return kKeyEnd;
    default:
      return 0;
  }
}

// The longest run of parameter bytes an ESC "[" sequence may carry before
// it is given up (the bytes after that are keys again).
constexpr int kMaxSequenceParameters = 16;

// Translates the bytes after an ESC; `first` is the raw byte that started
// the key. Returns the key code (0: no key).
format::Result<int> Translate(RawKeys& raw, int first) {
  if (first != kKeyEscape) return first;
  auto next = raw.Poll();
  if (!next.ok()) return next.status();
  if (*next < 0) {
    // The rest of a sequence may arrive late, so ESC counts as a key of its own only when the
    // brief wait brings nothing either.
    next = raw.WaitBriefly();
    if (!next.ok()) return next.status();
    if (*next < 0) return kKeyEscape;
  }
  auto after = [&]() -> format::Result<int> {
    auto b = raw.Poll();
    if (!b.ok() || *b >= 0) return b;
    return raw.WaitBriefly();
  };
  if (*next == 'O') {
    auto c = after();
    if (!c.ok()) return c.status();
    return *c < 0 ? 0 : KeypadKey(*c);
  }
  if (*next != '[') return 0;
  bool parameters = false;
  // One pass more than the limit leaves room for the final letter after 16 parameter bytes. A 17th
  // parameter byte is consumed too and ends the sequence as no key.
  for (int i = 0; i <= kMaxSequenceParameters; ++i) {
    auto c = after();
    if (!c.ok()) return c.status();
    if (*c < 0) return 0;
    if ((*c >= '0' && *c <= '9') || *c == ';' || *c == '?') {
      parameters = true;
      continue;
    }
    return parameters ? 0 : CursorKey(*c);
  }
  return 0;
}

int RingSize(const KeyboardState& k) { return k.size; }

bool Push(KeyboardState& k, std::uint8_t b) {
  // With the ring off the size is 0, and this test refuses the byte before the modulo below could
  // divide by zero.
  if (k.count >= RingSize(k)) return false;
  k.ring[static_cast<std::size_t>((k.head + k.count) % RingSize(k))] = b;
  ++k.count;
  return true;
}

std::uint8_t Pop(KeyboardState& k) {
  const std::uint8_t b = k.ring[static_cast<std::size_t>(k.head)];
  k.head = (k.head + 1) % RingSize(k);
  --k.count;
  return b;
}

// Key 0 is never stored, so a 0 byte in the ring can only open an extended pair. Key -2 goes in as
// 0, 0xFE.
void PushKey(KeyboardState& k, int key) {
  if (key == 0) return;
  if (key < 0) {
    if (k.count + 2 > RingSize(k)) return;  // both bytes or neither
    (void)Push(k, 0);
    (void)Push(k, static_cast<std::uint8_t>(key & 0xFF));
    return;
  }
  (void)Push(k, static_cast<std::uint8_t>(key));
}

// The ring must not be empty. The pair 0, 0xFE becomes 0xFFFE, which is -2 as a signed 16-bit
// value.
int PopKey(KeyboardState& k) {
  const std::uint8_t b = Pop(k);
  if (b != 0 || k.count == 0) return b;
  return static_cast<std::int16_t>(0xFF00 | Pop(k));
}

int PeekRing(const KeyboardState& k) {
  const std::uint8_t b = k.ring[static_cast<std::size_t>(k.head)];
  if (b != 0 || k.count < 2) return b;
  return static_cast<std::int16_t>(0xFF00 |
                                   k.ring[static_cast<std::size_t>((k.head + 1) % k.size)]);
}

// A function key with a text starts the text: its first character.
int StartText(KeyboardState& k, int key) {
  // Key -1 (F2) uses text slot 0 and key -9 (F10) slot 8.
  if (key > -1 || key < -kFunctionKeyCount) return key;
  const int index = -key - 1;
  if (k.texts[static_cast<std::size_t>(index)].empty()) return key;
  k.text_key = index;
  k.text_at = 0;
  return -1000;  // marker: deliver from the text
}

int TextChar(KeyboardState& k) {
  const auto& text = k.texts[static_cast<std::size_t>(k.text_key)];
  if (k.text_at >= static_cast<int>(text.size())) {
    k.text_key = -1;  // one empty request ends the text
    return 0;
  }
  const char c = text.view()[static_cast<std::size_t>(k.text_at++)];
  // A semicolon stands for Enter, so "a;b" is delivered as 'a', 13, 'b'. The cast keeps bytes
  // above 127 from becoming negative key codes.
  return c == ';' ? kKeyEnter : static_cast<unsigned char>(c);
}

}  // namespace

format::Status SetTypeahead(KeyboardState& k, int n) {
  if (n < 0 || n > kMaxTypeahead) return kOutOfRange;
  // An extended key takes two bytes, so a ring of one could never hold it.
  k.size = n == 1 ? 2 : n;
  k.count = 0;
  k.head = 0;
  return format::Status();
}

// If the source fails, the ring and a text under delivery stay as they were.
format::Status ClearTypeahead(KeyboardState& k, RawKeys& raw) {
  for (;;) {
    auto b = raw.Poll();
    if (!b.ok()) return b.status();
    if (*b < 0) break;
  }
  k.count = 0;
  k.head = 0;
  k.text_key = -1;
  return format::Status();
}

format::Status CollectKeys(KeyboardState& k, RawKeys& raw) {
  if (k.size == 0) return format::Status();
  // Bytes beyond a full ring stay at the source for later. An extended key that meets a single
  // free byte has already been read, so it is lost.
  while (k.count < k.size) {
    auto b = raw.Poll();
    if (!b.ok()) return b.status();
    if (*b < 0) break;
    auto key = Translate(raw, *b);
    if (!key.ok()) return key.status();
    PushKey(k, *key);
  }
  return format::Status();
}

format::Result<int> ReadKey(KeyboardState& k, RawKeys& raw, bool wait) {
  for (;;) {
    // The 0 that ends a text is returned even when the caller asked to wait, and it leaves
    // last_key alone.
    if (k.text_key >= 0) {
      const int c = TextChar(k);
      if (c != 0) k.last_key = c;
      return c;
    }
    format::Status s = CollectKeys(k, raw);
    if (!s.ok()) return s;
    int key = 0;
    if (k.count > 0) {
      key = PopKey(k);
    } else {
      auto b = wait ? raw.Wait() : raw.Poll();
      if (!b.ok()) return b.status();
      if (*b < 0) return 0;
      auto t = Translate(raw, *b);
      if (!t.ok()) return t.status();
      key = *t;
    }
    if (key == 0) {
      if (wait) continue;  // an unknown sequence: no key
      return 0;
    }
    // The function key itself is not reported: the next pass delivers the text's first character,
    // and last_key records that instead.
    if (StartText(k, key) == -1000) continue;
    k.last_key = key;
    return key;
  }
}

format::Result<int> PeekKey(KeyboardState& k, RawKeys& raw) {
  if (k.text_key >= 0) {
    const auto& text = k.texts[static_cast<std::size_t>(k.text_key)];
    if (k.text_at >= static_cast<int>(text.size())) return 0;
    const char c = text.view()[static_cast<std::size_t>(k.text_at)];
    return c == ';' ? kKeyEnter : static_cast<unsigned char>(c);
  }
  format::Status s = CollectKeys(k, raw);
  if (!s.ok()) return s;
  if (k.count == 0) return 0;
  const int key = PeekRing(k);
  if (key <= -1 && key >= -kFunctionKeyCount &&
      !k.texts[static_cast<std::size_t>(-key - 1)].empty()) {
    // Shows the first character without starting the text; the key stays in the ring for ReadKey.
    const auto& text = k.texts[static_cast<std::size_t>(-key - 1)];
    const char c = text.view()[0];
    return c == ';' ? kKeyEnter : static_cast<unsigned char>(c);
  }
  return key;
}

format::Status SetFunctionText(KeyboardState& k, int n, std::string_view text) {
  if (n < 2 || n > kFunctionKeyCount + 1) return kOutOfRange;
  const auto index = static_cast<std::size_t>(n - 2);
  // text_at counts within the old text, so delivery stops rather than go on at that position in
  // the new one.
  if (k.text_key == static_cast<int>(index)) k.text_key = -1;
  auto& slot = k.texts[index];
  slot.clear();
  slot.Append(text.substr(0, std::min(text.size(), slot.capacity())));
  return format::Status();
}

}  // namespace runtime::screen
