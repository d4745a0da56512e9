#include "runtime/screen/keyboard_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/line_input.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// Bytes in bursts: the bytes of one burst are waiting together; the next
// burst comes only after a wait (a brief wait or a blocking one).
class ScriptKeys : public RawKeys {
 public:
  explicit ScriptKeys(std::vector<std::string> bursts) : bursts_(std::move(bursts)) {}
  format::Result<int> Poll() override {
    if (burst_ >= bursts_.size() || at_ >= bursts_[burst_].size()) return -1;
    return static_cast<unsigned char>(bursts_[burst_][at_++]);
  }
  format::Result<int> Wait() override {
    auto b = Poll();
    if (*b >= 0) return b;
    if (!NextBurst()) return format::ErrorCode::kCallerGone;
    return Poll();
  }
  format::Result<int> WaitBriefly() override {
    ++brief_waits;
    auto b = Poll();
    if (*b >= 0) return b;
    return -1;  // the next burst comes later than the wait
  }
  bool NextBurst() {
    if (burst_ + 1 >= bursts_.size()) return false;
    ++burst_;
    at_ = 0;
    return true;
  }
  int brief_waits = 0;

 private:
  std::vector<std::string> bursts_;
  std::size_t burst_ = 0, at_ = 0;
};

std::vector<int> ReadAll(KeyboardState& k, ScriptKeys& raw) {
  std::vector<int> keys;
  for (;;) {
    auto key = ReadKey(k, raw, true);
    if (!key.ok()) return keys;
    keys.push_back(*key);
  }
}

TEST(KeyboardLayer, SequencesToKeyCodes) {
  const struct {
    std::vector<std::string> bursts;
    std::vector<int> want;
  } kCases[] = {
      {{"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[K"}, {5, 24, 4, 19, 1, 6}},
      {{"\x1bOP\x1bOQ\x1bOR\x1bOw\x1bOS\x1bOx\x1bOt\x1bOu\x1bOq\x1bOr\x1bOp\x1bOM"},
       {28, -1, -2, -2, -3, -3, -4, -5, -6, -7, -8, -9}},
      // A lone ESC: nothing follows within the wait.
      {{"\x1b", "a"}, {27, 'a'}},
      // ESC followed by another byte, or a sequence with parameters, is no
      // key, and its bytes are used up.
      {{"\x1bz"
        "b"},
       {'b'}},
      {{"\x1b[2~c"}, {'c'}},
      {{"\x1b[12;5Hd"}, {'d'}},
      // A sequence cut by the wait: the rest arrives as keys.
      {{"\x1b[", "A"}, {'A'}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bursts[0]);
    KeyboardState k;
    ScriptKeys raw(c.bursts);
    EXPECT_EQ(ReadAll(k, raw), c.want);
  }
}

TEST(KeyboardLayer, RingSizesAndExtendedKeys) {
  KeyboardState k;
  ASSERT_TRUE(SetTypeahead(k, 1).ok());
  EXPECT_EQ(k.size, 2);
  ScriptKeys raw({"abc"});
  ASSERT_TRUE(CollectKeys(k, raw).ok());
  EXPECT_EQ(k.count, 2);  // "c" waits at the host
  EXPECT_EQ(*ReadKey(k, raw, false), 'a');
  EXPECT_EQ(*ReadKey(k, raw, false), 'b');
  EXPECT_EQ(*ReadKey(k, raw, false), 'c');
  EXPECT_EQ(*ReadKey(k, raw, false), 0);
  EXPECT_EQ(k.last_key, 'c');

  // An extended key takes two bytes; a ring of two has no room for one
  // behind an ordinary key, so it is lost as a full keyboard loses keys.
  ScriptKeys fkeys({"x\x1bOQ", "\x1bOR"});
  ASSERT_TRUE(CollectKeys(k, fkeys).ok());
  EXPECT_EQ(k.count, 1);
  EXPECT_EQ(*PeekKey(k, fkeys), 'x');
  EXPECT_EQ(*ReadKey(k, fkeys, false), 'x');
  EXPECT_EQ(*PeekKey(k, fkeys), 0);
  ASSERT_TRUE(fkeys.NextBurst());
  EXPECT_EQ(*PeekKey(k, fkeys), -2);
  EXPECT_EQ(k.count, 2);
  EXPECT_EQ(*ReadKey(k, fkeys, false), -2);

  EXPECT_EQ(SetTypeahead(k, 256).code(), kOutOfRange);
  ASSERT_TRUE(SetTypeahead(k, 0).ok());
  ScriptKeys off({"q"});
  ASSERT_TRUE(CollectKeys(k, off).ok());
  EXPECT_EQ(k.count, 0);
  EXPECT_EQ(*ReadKey(k, off, false), 'q');
}

TEST(KeyboardLayer, FunctionKeyTexts) {
  KeyboardState k;
  ASSERT_TRUE(SetFunctionText(k, 10, "a;b").ok());
  EXPECT_EQ(SetFunctionText(k, 1, "x").code(), kOutOfRange);
  EXPECT_EQ(SetFunctionText(k, 11, "x").code(), kOutOfRange);
  ScriptKeys raw({"\x1bOMz"});
  EXPECT_EQ(*PeekKey(k, raw), 'a');
  EXPECT_EQ(*ReadKey(k, raw, false), 'a');
  EXPECT_EQ(*ReadKey(k, raw, false), kKeyEnter);
  EXPECT_EQ(*ReadKey(k, raw, false), 'b');
  EXPECT_EQ(*ReadKey(k, raw, false), 0);  // the empty request that ends the text
  EXPECT_EQ(*ReadKey(k, raw, false), 'z');
  // A text that changes while it is delivered stops.
  ScriptKeys again({"\x1bOM"});
  EXPECT_EQ(*ReadKey(k, again, false), 'a');
  ASSERT_TRUE(SetFunctionText(k, 10, "").ok());
  EXPECT_EQ(*ReadKey(k, again, false), 0);
}

// Line input over a key list, echo collected.
class ListKeys : public KeyReader {
 public:
  explicit ListKeys(std::string keys) : keys_(std::move(keys)) {}
  format::Result<int> Next() override {
    if (at_ >= keys_.size()) return format::ErrorCode::kCallerGone;
    return static_cast<unsigned char>(keys_[at_++]);
  }

 private:
  std::string keys_;
  std::size_t at_ = 0;
};
class Echo : public OutputSink {
 public:
  format::Status Write(std::string_view b) override {
    bytes.append(b);
    return format::Status();
  }
  std::string bytes;
};

TEST(LineInput, LineLimitAndEndOfKeys) {
  // 300 characters: 254 are kept and echoed, the rest refused silently.
  ListKeys keys(std::string(300, 'x') + "\r");
  Echo echo;
  InputLine line;
  ASSERT_TRUE(ReadInputLine(keys, echo, line).ok());
  EXPECT_EQ(line.size(), static_cast<std::size_t>(kMaxLineInput));
  EXPECT_EQ(echo.bytes, std::string(kMaxLineInput, 'x'));
  // The caller gone mid-line: the host's code comes back.
  ListKeys cut("ab");
  EXPECT_EQ(ReadInputLine(cut, echo, line).code(), format::ErrorCode::kCallerGone);
}

TEST(LineInput, InputValues) {
  using K = InputValue::Kind;
  const struct {
    const char* line;
    K kind;
    double number;
    const char* text;
  } kCases[] = {
      {"", K::kEmpty, 0, ""},          {"   ", K::kEmpty, 0, ""},
      {"  42", K::kNumber, 42, ""},    {"-1.5E2  ", K::kNumber, -150, ""},
      {".5", K::kNumber, 0.5, ""},     {"\"x", K::kUnterminated, 0, ""},
      {"\"ab\" c", K::kText, 0, "ab"}, {"1+1", K::kInvalid, 0, ""},
      {"abc", K::kInvalid, 0, ""},     {"1e", K::kInvalid, 0, ""},
      {".", K::kInvalid, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const InputValue v = ParseInputLine(c.line);
    EXPECT_EQ(v.kind, c.kind);
    if (c.kind == K::kNumber) {
      EXPECT_DOUBLE_EQ(v.number, c.number);
    }
    if (c.kind == K::kText) {
      EXPECT_EQ(v.text, c.text);
    }
  }
}

}  // namespace
}  // namespace runtime::screen
