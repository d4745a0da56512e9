// The input layer in the running system: the keyboard layer over the run's
// key queue and the host's timer, ACCEPT, INPUT, WAIT, the type-ahead and
// function-key settings and the key functions.
#include <algorithm>

#include "format/function_codes.h"
#include "format/verb_codes.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/host_services.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/memvars.h"
#include "runtime/core/value_codes.h"
#include "runtime/module/screen_glue.h"
#include "runtime/screen/keyboard_layer.h"
#include "runtime/screen/line_input.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen_glue {
namespace {

using format::ErrorCode;
using format::FunctionCode;
using format::Status;
using format::VerbCode;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

// How long the keyboard waits after an ESC for the rest of a terminal
// sequence, in units of the host's timer: long enough for the bytes of one
// sequence sent together, short enough that a lone ESC feels immediate.
constexpr std::uint16_t kEscapeWaitUnits = 5;
// INKEY(n) waits n x 100 units, at most this many.
constexpr std::uint32_t kMaxInkeyUnits = 65535;

// The echo of line input goes where program output goes.
class EmitSink : public screen::OutputSink {
 public:
  explicit EmitSink(Run& run) : run_(run) {}
  Status Write(std::string_view bytes) override { return Emit(run_, bytes); }

 private:
  Run& run_;
};

// The run's key bytes: the core's queue first (a trap check may have read
// a key into it), then the host.
class RunKeys : public screen::RawKeys {
 public:
  explicit RunKeys(Run& run) : run_(run) {}
  format::Result<int> Poll() override {
    auto k = runtime::PeekKey(run_);
    if (!k.ok() || *k < 0) return k;
    return TakeKey(run_);
  }
  format::Result<int> Wait() override {
    auto k = WaitKey(run_);
    if (!k.ok()) return k.status();
    return static_cast<int>(*k);
  }
  format::Result<int> WaitBriefly() override {
    HostStartTimer(run_, kEscapeWaitUnits);
    Status s = WaitForEvents(run_, NALOOM_EVENT_KEYBOARD | NALOOM_EVENT_TIMER);
    if (!s.ok()) return s;
    return Poll();
  }

 private:
  Run& run_;
};

// Keys for line input: waits for each.
class RunKeyReader : public screen::KeyReader {
 public:
  explicit RunKeyReader(Run& run) : run_(run) {}
  format::Result<int> Next() override { return NextKey(run_); }

 private:
  Run& run_;
};

format::Result<int> WaitForKey(Run& run) {
  RunKeyReader r(run);
  for (;;) {
    TRY_ASSIGN(k, r.Next());
    if (k != 0) return k;
  }
}

// The operands of ACCEPT, INPUT and WAIT: [prompt] [TO var].
struct PromptTo {
  int prompt = -1;
  std::uint16_t target = 0;
};

Status ParsePromptTo(Run& run, const ValueList& v, bool target_required, PromptTo& out) {
  static constexpr Keyword kTo[] = {{"TO", 2}};
  int to = -1;  // operand index of TO
  if (v.count == 1) {
    out.prompt = 0;
  } else if (v.count == 2) {
    to = 0;
  } else if (v.count == 3) {
    out.prompt = 0;
    to = 1;
  } else if (v.count > 3) {
    return codes::kWrongOperands;
  }
  if (to >= 0) {
    if (!MatchKeyword(run, v.refs[static_cast<std::size_t>(to)], kTo).ok())
      return codes::kWrongOperands;
    out.target = v.refs[static_cast<std::size_t>(to + 1)];
  } else if (target_required) {
    return codes::kWrongOperands;
  }
  return Status();
}

Status ShowPrompt(Run& run, const ValueList& v, const PromptTo& p, std::string_view fallback) {
  Status s = Emit(run, "\r");
  if (!s.ok()) return s;
  if (p.prompt < 0) return Emit(run, fallback);
  Item item;
  s = ItemAt(run, v, p.prompt, item);
  if (!s.ok()) return s;
  auto text = screen::FormatValue(DatumOf(item), screen::FormatMode::kDisplay, screen::Picture(),
                                  SettingsOf(run));
  if (!text.ok()) return text.status();
  return Emit(run, text->view());
}

Status AssignText(Run& run, std::uint16_t target, std::string_view text) {
  return Assign(run, target,
                Item::Text(reinterpret_cast<const std::uint8_t*>(text.data()),
                           static_cast<int>(std::min<std::size_t>(text.size(), kMaxText))));
}

// ACCEPT [prompt] TO var
Status VerbAccept(Run& run, const ValueList& v) {
  PromptTo p;
  Status s = ParsePromptTo(run, v, true, p);
  if (!s.ok()) return s;
  s = ShowPrompt(run, v, p, "");
  if (!s.ok()) return s;
  RunKeyReader keys(run);
  EmitSink echo(run);
  screen::InputLine line;
  s = screen::ReadInputLine(keys, echo, line);
  if (!s.ok()) return s;
  return AssignText(run, p.target, line.view());
}

// INPUT [prompt] TO var: a quoted string or a number, asked again until
// the line is one.
Status VerbInput(Run& run, const ValueList& v) {
  PromptTo p;
  Status s = ParsePromptTo(run, v, true, p);
  if (!s.ok()) return s;
  RunKeyReader keys(run);
  EmitSink echo(run);
  screen::InputLine line;
  for (;;) {
    s = ShowPrompt(run, v, p, "");
    if (!s.ok()) return s;
    s = screen::ReadInputLine(keys, echo, line);
    if (!s.ok()) return s;
    const screen::InputValue value = screen::ParseInputLine(line.view());
    switch (value.kind) {
      case screen::InputValue::Kind::kEmpty:
        continue;
      case screen::InputValue::Kind::kUnterminated:
        s = Emit(run, "\r");
        if (s.ok()) s = Emit(run, screen::kUnterminatedString);
        if (!s.ok()) return s;
        continue;
      case screen::InputValue::Kind::kInvalid:
        s = Emit(run, "\r");
        if (s.ok()) s = Emit(run, screen::kInvalidNumericInput);
        if (!s.ok()) return s;
        continue;
      case screen::InputValue::Kind::kText:
        return AssignText(run, p.target, value.text);
      case screen::InputValue::Kind::kNumber:
        return Assign(run, p.target, Item::Number(value.number));
    }
  }
}

// WAIT [prompt] [TO var]
Status VerbWait(Run& run, const ValueList& v) {
  PromptTo p;
  Status s = ParsePromptTo(run, v, false, p);
  if (!s.ok()) return s;
  s = ShowPrompt(run, v, p, screen::kWaitPrompt);
  if (!s.ok()) return s;
  TRY_ASSIGN(key, WaitForKey(run));
  if (p.target == 0) return Status();
  const char c = static_cast<char>(key);
  return AssignText(run, p.target, key >= 0x20 && key <= 0xFF ? std::string_view(&c, 1) : "");
}

Status VerbClearTypeahead(Run& run, const ValueList&) {
  RunKeys raw(run);
  return screen::ClearTypeahead(LineOf(run).keys, raw);
}

Status VerbSetTypeahead(Run& run, const ValueList& v) {
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(n, IntAt(run, v, 0));
  return screen::SetTypeahead(LineOf(run).keys, n);
}

// SET FUNCTION n TO [text]
Status VerbSetFunction(Run& run, const ValueList& v) {
  static constexpr Keyword kTo[] = {{"TO", 2}};
  if (v.count < 2 || v.count > 3) return codes::kWrongOperands;
  Item n;
  Status s = ItemAt(run, v, 0, n);
  if (!s.ok()) return s;
  if (n.type != 'N') return screen::kOutOfRange;
  auto key = ToSigned16(n.num);
  if (!key.ok() || *key < 2 || *key > screen::kFunctionKeyCount + 1) return screen::kOutOfRange;
  TRY_ASSIGN(to, MatchKeyword(run, v.refs[1], kTo));
  (void)to;
  std::string_view text;
  if (v.count == 3) {
    Item t;
    s = ItemAt(run, v, 2, t);
    if (!s.ok()) return s;
    if (t.type != 'B') return screen::kNotADate;  // 1063: the text is no character value
    text = t.view();
  }
  return screen::SetFunctionText(LineOf(run).keys, *key, text);
}

format::Result<bool> OnOff(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"OFF", 3}, {"ON", 2}};
  if (v.count == 0) return true;
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  return k == 2;
}
Status VerbSetConfirm(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  LineOf(run).input.confirm = on;
  return Status();
}
Status VerbSetBell(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  LineOf(run).input.bell = on;
  return Status();
}
Status VerbSetDelimitersOnOff(Run& run, const ValueList& v) {
  TRY_ASSIGN(on, OnOff(run, v));
  LineOf(run).input.delimiters = on;
  return Status();
}
// SET DELIMITERS TO "xy": the two frame characters (one character frames
// both sides).
Status VerbSetDelimitersTo(Run& run, const ValueList& v) {
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(t, TextAt(run, v, 0));
  if (t.empty()) return codes::kWrongOperands;
  screen::InputSettings& in = LineOf(run).input;
  in.delimiter_left = t[0];
  in.delimiter_right = t.size() > 1 ? t[1] : t[0];
  return Status();
}
// INKEY([seconds]): 0 when no key came.
Status FnInkey(Run& run, const FunctionArgs& a, FunctionOut& o) {
  RunKeys raw(run);
  screen::KeyboardState& k = LineOf(run).keys;
  TRY_ASSIGN(key, screen::ReadKey(k, raw, false));
  if (key == 0 && HasArg(a, 0)) {
    TRY_ASSIGN(n, ArgNumber(a, 0));
    if (n > 0) {
      const double units = n * 100.0;
      HostStartTimer(
          run, static_cast<std::uint16_t>(units >= kMaxInkeyUnits ? kMaxInkeyUnits
                                                                  : static_cast<unsigned>(units)));
      Status s = WaitForEvents(run, NALOOM_EVENT_KEYBOARD | NALOOM_EVENT_TIMER);
      if (!s.ok()) return s;
      TRY_ASSIGN(again, screen::ReadKey(k, raw, false));
      key = again;
    }
  }
  o.SetNumber(key);
  return Status();
}
Status FnLastkey(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(LineOf(run).keys.last_key);
  return Status();
}
Status FnNextkey(Run& run, const FunctionArgs&, FunctionOut& o) {
  RunKeys raw(run);
  TRY_ASSIGN(key, screen::PeekKey(LineOf(run).keys, raw));
  o.SetNumber(key);
  return Status();
}
Status FnReadkey(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetNumber(LineOf(run).input.read_key);
  return Status();
}
Status FnUpdated(Run& run, const FunctionArgs&, FunctionOut& o) {
  o.SetLogical(LineOf(run).input.updated);
  return Status();
}

}  // namespace

format::Result<int> NextKey(Run& run) {
  RunKeys raw(run);
  return screen::ReadKey(LineOf(run).keys, raw, true);
}

format::Result<int> KeyIfAny(Run& run) {
  RunKeys raw(run);
  return screen::ReadKey(LineOf(run).keys, raw, false);
}

format::Status CollectTypeahead(Run& run) {
  RunKeys raw(run);
  return screen::CollectKeys(LineOf(run).keys, raw);
}

namespace {

// The event check's keys: a cursor key's sequence (ESC "[" A) is one key
// that stays in the type-ahead for the program, and only a lone ESC is the
// Escape key. Only an ESC that starts a sequence needs the keyboard
// layer: any other byte is left in the run's key queue as it is. Without
// a type-ahead ring (SET TYPEAHEAD TO 0) nothing can hold a translated
// key: the raw queue.
bool RingInUse(const screen::KeyboardState& k) { return k.count > 0 || k.text_key >= 0; }

// Whether the bytes after an ESC at the head of the run's key queue start a
// cursor or function key's sequence ("[" or "O"). A byte already there
// decides at once, so an answer typed ahead after a lone ESC stays the
// answer; otherwise the ESC wait decides, as for the program's own keys,
// so a sequence whose bytes arrive apart is still one key.
format::Result<bool> StartsSequence(Run& run) {
  TRY_ASSIGN(next, runtime::PeekSecondKey(run));
  if (next < 0) {
    HostStartTimer(run, kEscapeWaitUnits);
    Status s = WaitForEvents(run, NALOOM_EVENT_KEYBOARD | NALOOM_EVENT_TIMER);
    if (!s.ok()) return s;
    TRY_ASSIGN(later, runtime::PeekSecondKey(run));
    next = later;
  }
  return next == '[' || next == 'O';
}

format::Result<int> HookPeekEventKey(Run& run) {
  screen::KeyboardState& k = LineOf(run).keys;
  if (k.size == 0 || !RingInUse(k)) {
    TRY_ASSIGN(key, runtime::PeekKey(run));
    if (key < 0) return 0;
    if (key != runtime::kEscKey) return key;
    TRY_ASSIGN(sequence, StartsSequence(run));
    if (!sequence) return key;
    // Without a ring (SET TYPEAHEAD TO 0) the sequence stays in the run's
    // key queue for the program: no key for the check.
    if (k.size == 0) return 0;
  }
  RunKeys raw(run);
  return screen::PeekKey(k, raw);
}

format::Result<int> HookTakeEventKey(Run& run) {
  screen::KeyboardState& k = LineOf(run).keys;
  if (!RingInUse(k)) {
    TRY_ASSIGN(key, WaitKey(run));
    return static_cast<int>(key);
  }
  // The Escape check's keys are not the program's: LASTKEY stays.
  const int last = k.last_key;
  RunKeys raw(run);
  for (;;) {
    TRY_ASSIGN(key, screen::ReadKey(k, raw, true));
    if (key == 0) continue;  // the end of a function-key text
    k.last_key = last;
    return key;
  }
}

}  // namespace

void InstallKeyboard(Dispatch& d) {
  d.hooks.peek_event_key = HookPeekEventKey;
  d.hooks.take_event_key = HookTakeEventKey;
  auto V = [&](VerbCode c, VerbHandler h) { RegisterVerb(d, static_cast<std::uint16_t>(c), h); };
  V(VerbCode::kAccept, VerbAccept);
  V(VerbCode::kInput, VerbInput);
  V(VerbCode::kWait, VerbWait);
  V(VerbCode::kClearTypeahead, VerbClearTypeahead);
  V(VerbCode::kSetTypeaheadTo, VerbSetTypeahead);
  V(VerbCode::kSetFunction, VerbSetFunction);
  V(VerbCode::kSetConfirm, VerbSetConfirm);
  V(VerbCode::kSetBell, VerbSetBell);
  V(VerbCode::kSetDelimitersOnOff, VerbSetDelimitersOnOff);
  V(VerbCode::kSetDelimitersTo, VerbSetDelimitersTo);
  auto F = [](FunctionCode c, FunctionHandler h) {
    RegisterFunction(static_cast<std::uint16_t>(c), h);
  };
  F(FunctionCode::kInkey, FnInkey);
  F(FunctionCode::kLastkey, FnLastkey);
  F(FunctionCode::kNextkey, FnNextkey);
  F(FunctionCode::kReadkey, FnReadkey);
  F(FunctionCode::kUpdated, FnUpdated);
}

}  // namespace runtime::screen_glue
