// The full-screen form in the running system: @ ... GET registration,
// READ with its clauses, CLEAR GETS, and the stores of the changed values.
#include <algorithm>
#include <optional>
#include <span>

#include "format/verb_codes.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/host_services.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/memory.h"
#include "runtime/core/memvars.h"
#include "runtime/core/run.h"
#include "runtime/core/value_codes.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/editor_verbs.h"
#include "runtime/module/screen_glue.h"
#include "runtime/screen/get_form.h"
#include "runtime/screen/keyboard_layer.h"
#include "runtime/screen/screen_codes.h"

namespace runtime::screen_glue {
namespace {

using format::Status;
using format::VerbCode;
using screen::Datum;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

// The table field a GET target names, as REPLACE finds it: an alias
// element (alias -> field), or a name that is a field of the current
// area. -1 when the target is a memory variable.
int TargetField(Run& run, std::uint16_t ref, int& area) {
  data::DataLine& line = dataeng::LineOf(run);
  area = line.current;
  std::string_view field;
  if (dataeng::AliasEntryOf(run, ref, area, field)) {
    if (area == 0) return -1;
    return line.areas[static_cast<std::size_t>(area)].table->FindField(field);
  }
  const std::string_view name = GlossaryName(run, ref);
  if (name.empty()) return -1;
  data::WorkArea& a = line.areas[static_cast<std::size_t>(area)];
  return a.open && a.table ? a.table->FindField(name) : -1;
}

constexpr std::uint16_t kGlobalRefBase = 0x8100;

// The field a GET of a table field stores into, found again by its name in
// the area's table: the area may hold another table by the time of the
// READ (USE between the GET and the READ), whose field of the GET's number
// is another field. -1 when that table has no field of the name.
int FieldNow(Run& run, const screen::GetEntry& e) {
  data::WorkArea& a = dataeng::LineOf(run).areas[static_cast<std::size_t>(e.area)];
  if (!a.open || !a.table) return e.field;  // REPLACE reports the empty area
  int alias_area = 0;
  std::string_view name;
  if (!dataeng::AliasEntryOf(run, e.target, alias_area, name)) name = GlossaryName(run, e.target);
  return a.table->FindField(name);
}

// How long a READ waits for a key before it looks at its fields again, in
// units of the host's timer (about half a second).
constexpr std::uint16_t kFieldWatchUnits = 9;

class ReadKeys : public screen::KeyReader {
 public:
  explicit ReadKeys(Run& run) : run_(run) {}
  format::Result<int> Next() override { return NextKey(run_); }
  // The wait for a key is cut into short waits so that the READ sees the
  // other lines' changes to its fields.
  format::Result<int> NextWithin() override {
    TRY_ASSIGN(key, KeyIfAny(run_));
    if (key != 0) return key;
    const std::uint32_t from = HostTicks(run_);
    HostStartTimer(run_, kFieldWatchUnits);
    Status st = WaitForEvents(run_, NALOOM_EVENT_KEYBOARD | NALOOM_EVENT_TIMER);
    if (!st.ok()) return st;
    if (HostTicks(run_) - from >= kFieldWatchUnits) return screen::kNoKeyYet;
    // Back before the timer: a key came, or the host keeps no timer (or
    // the caller's input has ended): the key, waited for if need be.
    return NextKey(run_);
  }

 private:
  Run& run_;
};

// The fields of the form's GETs: the data engine's per-area mark that
// another line wrote the record this line stands on, and the field values.
class ReadFields : public screen::FieldWatch {
 public:
  explicit ReadFields(Run& run) : run_(run) {}
  bool MayHaveChanged(int area) override {
    const data::DataLine& line = dataeng::LineOf(run_);
    if (area < 1 || area > data::kMaxWorkAreas) return false;
    const data::WorkArea& a = line.areas[static_cast<std::size_t>(area)];
    return a.open && a.changed_elsewhere;
  }
  Status FieldValue(int area, int field, Datum& out,
                    screen::FixedText<screen::kMaxValueText>& text) override {
    Item item;
    Status st = dataeng::FieldItem(run_, area, field, item);
    if (!st.ok()) return st;
    out = DatumOf(item);
    if (out.is_text()) {
      text.clear();
      text.Append(out.text.substr(0, text.capacity()));
      out.text = text.view();
    }
    return Status();
  }

 private:
  Run& run_;
};

screen::FormSettings FormOf(Run& run) {
  screen::ScreenLine& line = LineOf(run);
  screen::FormSettings s;
  s.format = SettingsOf(run);
  s.confirm = line.input.confirm;
  s.bell = line.input.bell;
  s.delimiters = line.input.delimiters;
  s.left = line.input.delimiter_left;
  s.right = line.input.delimiter_right;
  s.update_bell = line.input.update_bell;
  return s;
}

enum GetWord { kPicture = 1, kFunction, kRange, kReadonly, kEdit, kNoedit, kNoenhance, kShared };
constexpr Keyword kGetWords[] = {{"PICTURE", 4}, {"FUNCTION", 4}, {"RANGE", 4},     {"READONLY", 4},
                                 {"EDIT", 4},    {"NOEDIT", 4},   {"NOENHANCE", 4}, {"SHARED", 4}};

// Stores the GETs whose value changed (Esc: not the fields) into their
// variables and fields; true when anything was stored.
format::Result<bool> StoreChanged(Run& run, screen::GetPool& pool, bool escaped) {
  bool stored = false;
  for (int g = 0; g < pool.count; ++g) {
    screen::GetEntry& e = pool.entries[static_cast<std::size_t>(g)];
    if ((e.flags & screen::kGetChanged) == 0) continue;
    if (e.field >= 0 && escaped) continue;
    Item item;
    switch (e.value.type) {
      case 'N':
        item = Item::Number(e.value.number);
        break;
      case 'D':
        item = Item::Date(e.value.number);
        break;
      case 'L':
        item = Item::Logical(e.value.logical);
        break;
      default:
        item = Item::Text(reinterpret_cast<const std::uint8_t*>(e.value.text.data()),
                          static_cast<int>(e.value.text.size()));
        break;
    }
    Status st;
    if (e.field >= 0) {
      const int field = FieldNow(run, e);
      if (field < 0) return format::ErrorCodeFromNumber(12);  // "Variable not found"
      e.field = field;
      st = dataeng::ReplaceField(run, e.area, e.field, item);
    } else if (e.element > 0) {
      // An array element: stored through an element target of this record.
      Item q;
      q.type = 'Q';
      q.ref = e.target;
      q.num = e.element;
      auto ref = StoreTemp(run, q);
      st = ref.ok() ? Assign(run, *ref, item) : ref.status();
    } else {
      st = Assign(run, e.target, item);
    }
    if (!st.ok()) return st;
    if (e.field >= 0) {
      // What the field reads now (the value cut or rounded to it).
      Item now;
      st = dataeng::FieldItem(run, e.area, e.field, now);
      if (!st.ok()) return st;
      screen::NoteStored(pool, g, DatumOf(now));
    }
    e.flags &= static_cast<std::uint16_t>(~screen::kGetChanged);
    stored = true;
  }
  return stored;
}

// READ [SAVE | SHARED | NOEDIT | NOENHANCE | SELECT var | FKEY]
Status VerbRead(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"SAVE", 4},      {"SHARED", 4}, {"NOEDIT", 4},
                                       {"NOENHANCE", 4}, {"SELECT", 4}, {"FKEY", 4}};
  bool save = false;
  std::uint16_t flags = 0;
  int start = -1;
  screen::FormSettings s = FormOf(run);
  screen::ScreenLine& line = LineOf(run);
  for (int i = 0; i < v.count; ++i) {
    auto k = MatchKeyword(run, v.refs[static_cast<std::size_t>(i)], kWords);
    if (!k.ok()) return codes::kWrongOperands;
    switch (*k) {
      case 1:
        save = true;
        break;
      case 2:
        flags |= screen::kGetNoenhance | screen::kGetNoedit;
        break;
      case 3:
        flags |= screen::kGetNoedit;
        break;
      case 4:
        flags |= screen::kGetNoenhance;
        break;
      case 5: {
        if (i + 1 >= v.count) return codes::kWrongOperands;
        const std::uint16_t target = v.refs[static_cast<std::size_t>(++i)];
        for (int g = 0; g < line.gets.count && start < 0; ++g)
          if (line.gets.entries[static_cast<std::size_t>(g)].target == target) start = g;
        break;
      }
      default:
        s.fkey = true;
        break;
    }
  }
  // Under SET FORMAT the READ runs twice: first it calls the format
  // procedure, whose @ commands collect the GETs (the interpreter skips
  // the other records of deeper procedures meanwhile); the procedure's
  // RETURN comes back to this READ, which then edits the form.
  if (line.format_routine != 0 && !line.format_collected) {
    screen::ReleaseGets(line.gets);
    line.format_collected = true;
    run.format_read = true;
    run.format_depth = run.depth + 1;
    Status st = CallRoutine(run, line.format_routine, run.record.position);
    if (!st.ok()) {
      line.format_collected = false;
      run.format_read = false;
    }
    return st;
  }
  line.format_collected = false;
  run.format_read = false;
  const bool under_format = line.format_routine != 0;
  screen::GetPool& pool = line.gets;
  if (!line.memos_begun) {
    // The memo editor keeps its pending texts in the GET pool's free tail.
    const int used = std::min(pool.bytes, run.getpool_size);
    BeginReadMemos(run, std::span<std::uint8_t>(run.pool.data() + run.getpool_at + used,
                                                static_cast<std::size_t>(run.getpool_size - used)));
    line.memos_begun = true;
    line.read_stored = false;
  }
  const bool repainted = line.resume_at >= 0;
  if (repainted) start = line.resume_at;
  line.resume_at = -1;
  auto memo_get = [&](int g) -> screen::GetEntry* {
    if (!under_format || g < 0 || g >= pool.count) return nullptr;
    screen::GetEntry& e = pool.entries[static_cast<std::size_t>(g)];
    return e.type == 'M' && e.field >= 0 ? &e : nullptr;
  };
  // A READ that fails (the caller hung up, an error ON ERROR may take)
  // ends here too: its pending memo texts are dropped as after Esc, so
  // that no later READ writes them or starts from this one's state.
  auto abandon = [&](Status why) -> Status {
    line.memos_begun = false;
    line.resume_at = -1;
    (void)EndReadMemos(run, true);
    return why;
  };
#define TRY_READ(var, expr)                            \
  auto var##_r = (expr);                               \
  if (!var##_r.ok()) return abandon(var##_r.status()); \
  auto var = *var##_r
  auto finish = [&](int read_key, bool escaped) -> Status {
    line.memos_begun = false;
    line.input.read_key = read_key;
    line.input.updated = line.read_stored;
    if (!save) screen::ReleaseGets(pool);
    return EndReadMemos(run, escaped);
  };
  // READ SELECT on a memo GET: the editor at once; the READ ends with it.
  if (screen::GetEntry* m = memo_get(start); m != nullptr && !repainted) {
    TRY_READ(edit, EditMemoGet(run, m->area, m->field, (m->flags & screen::kGetReadonly) != 0,
                               (m->flags & screen::kGetEdit) != 0));
    if (edit.changed) line.read_stored = true;
    return finish(screen::ReadKeyCode(edit.exit_key) + (edit.changed ? 256 : 0),
                  edit.exit_key == screen::kKeyEscape);
  }
  ReadKeys keys(run);
  ReadFields fields(run);
  TRY_READ(outcome, screen::RunRead(pool, TerminalOf(run), keys, s, flags, start, &fields));
  const bool escaped = outcome.exit_key == screen::kKeyEscape;
  TRY_READ(stored, StoreChanged(run, pool, escaped));
  if (stored) line.read_stored = true;
  // Ctrl-Home on a memo GET under SET FORMAT: the editor, then the form
  // painted again by the format procedure, and the READ goes on at the
  // memo GET.
  if (screen::GetEntry* m = memo_get(outcome.current);
      m != nullptr && outcome.exit_key == screen::kKeyCtrlHome) {
    TRY_READ(edit, EditMemoGet(run, m->area, m->field, (m->flags & screen::kGetReadonly) != 0,
                               (m->flags & screen::kGetEdit) != 0));
    (void)edit;
    // The editor had the whole screen: the form goes on a cleared one.
    if (Status cleared = TerminalOf(run).Clear(); !cleared.ok()) return abandon(cleared);
    line.resume_at = outcome.current;
    screen::ReleaseGets(pool);
    line.format_collected = true;
    run.format_read = true;
    run.format_depth = run.depth + 1;
    Status st = CallRoutine(run, line.format_routine, run.record.position);
    if (!st.ok()) {
      line.format_collected = false;
      run.format_read = false;
      return abandon(st);
    }
    return st;
  }
#undef TRY_READ
  const int read_key =
      screen::ReadKeyCode(outcome.exit_key) + (outcome.changed || line.read_stored ? 256 : 0);
  return finish(read_key, escaped);
}

// SET UPDATE BELL ON | OFF | ROLLBACK
Status VerbSetUpdateBell(Run& run, const ValueList& v) {
  static constexpr Keyword kWords[] = {{"ON", 2}, {"OFF", 3}, {"ROLLBACK", 4}};
  if (v.count != 1) return codes::kWrongOperands;
  TRY_ASSIGN(k, MatchKeyword(run, v.refs[0], kWords));
  static constexpr screen::UpdateBell kModes[] = {screen::UpdateBell::kOn, screen::UpdateBell::kOff,
                                                  screen::UpdateBell::kRollback};
  LineOf(run).input.update_bell = kModes[k - 1];
  return Status();
}

Status VerbClearGets(Run& run, const ValueList&) {
  ReleaseForm(run);
  return Status();
}

// SET FORMAT TO [procedure]: the record's label word holds the
// procedure's first record.
Status VerbSetFormat(Run& run, const ValueList& v) {
  screen::ScreenLine& line = LineOf(run);
  line.format_routine = 0;
  if (v.count == 0) return Status();
  if (run.record.label == 0) return format::ErrorCode::kProcedureNotFound;
  line.format_routine = run.record.label;
  return Status();
}
Status VerbCloseFormat(Run& run, const ValueList&) {
  LineOf(run).format_routine = 0;
  return Status();
}

}  // namespace

Status AtGet(Run& run, const ValueList& v, int get_at, int row, int col) {
  int i = get_at + 1;
  if (i >= v.count) return codes::kWrongOperands;
  std::uint16_t target = v.refs[static_cast<std::size_t>(i++)];
  // The entry outlives the record: it keeps a name of the global glossary
  // (a variable, a field, alias -> field), or for an array element (the
  // element target arr[i]) the array's name and the index. Any other
  // computed operand is refused.
  Item value;
  int element = 0;
  Status s;
  if (target < kGlobalRefBase || IsTempRef(target) || IsOperandRef(target)) {
    Item q;
    s = ResolveItem(run, target, q);
    if (!s.ok()) return s;
    if (q.type != 'Q' || q.ref < kGlobalRefBase || IsTempRef(q.ref) || IsOperandRef(q.ref))
      return codes::kWrongOperands;
    element = static_cast<int>(q.num);
    target = q.ref;
    s = ReadArrayElement(run, target, Item::Number(q.num), value);
  } else {
    s = ResolveItem(run, target, value);
  }
  if (!s.ok()) return s;
  std::optional<Item> picture, function, low, high;
  std::uint16_t flags = 0;
  while (i < v.count) {
    auto k = MatchKeyword(run, v.refs[static_cast<std::size_t>(i++)], kGetWords);
    if (!k.ok()) return codes::kWrongOperands;
    auto take = [&](std::optional<Item>& slot) -> Status {
      if (i >= v.count) return codes::kWrongOperands;
      Item it;
      Status st = ItemAt(run, v, i++, it);
      if (st.ok()) slot = it;
      return st;
    };
    switch (*k) {
      case kPicture:
        s = take(picture);
        break;
      case kFunction:
        s = take(function);
        break;
      case kRange:
        s = take(low);
        if (s.ok()) s = take(high);
        break;
      case kReadonly:
        flags |= screen::kGetReadonly;
        break;
      case kEdit:
        flags |= screen::kGetEdit;
        break;
      case kNoedit:
        flags |= screen::kGetNoedit;
        break;
      case kNoenhance:
        flags |= screen::kGetNoenhance;
        break;
      default:
        flags |= screen::kGetNoenhance | screen::kGetNoedit;
        break;
    }
    if (!s.ok()) return s;
  }
  std::optional<Datum> pd, fd, ld, hd;
  if (picture) pd = DatumOf(*picture);
  if (function) fd = DatumOf(*function);
  if (low) ld = DatumOf(*low);
  if (high) hd = DatumOf(*high);
  TRY_ASSIGN(pic, screen::PictureFromClauses(pd ? &*pd : nullptr, fd ? &*fd : nullptr));
  // The joined picture text as the entry keeps it: "@" function " " picture.
  screen::FixedText<screen::kMaxPictureText> text;
  if (fd) {
    text.Append('@');
    text.Append(fd->text.substr(0, screen::kMaxValueText));
    text.Append(' ');
  }
  if (pd) text.Append(pd->text.substr(0, screen::kMaxValueText));
  int area = 0;
  const int field = element > 0 ? -1 : TargetField(run, target, area);
  // A numeric field edits in its own width and decimals.
  screen::FixedText<screen::kMaxPictureText> number_template;
  if (field >= 0) {
    const data::FieldInfo& f =
        dataeng::LineOf(run).areas[static_cast<std::size_t>(area)].table->field(field);
    if (f.type == 'N') number_template = screen::FieldNumberTemplate(f.length, f.decimals);
  }
  screen::GetPool& pool = LineOf(run).gets;
  s = screen::AddGet(pool, run.getpool_size, TerminalOf(run), FormOf(run), row, col, target,
                     DatumOf(value), pic, text.view(), ld ? &*ld : nullptr, hd ? &*hd : nullptr,
                     flags, number_template.view());
  if (!s.ok()) return s;
  screen::GetEntry& e = pool.entries[static_cast<std::size_t>(pool.count - 1)];
  e.element = element;
  e.field = field;
  e.area = area;
  return Status();
}

void ReleaseForm(Run& run) { screen::ReleaseGets(LineOf(run).gets); }

void InstallRead(Dispatch& d) {
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kRead), VerbRead);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kClearGets), VerbClearGets);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kSetUpdateBell), VerbSetUpdateBell);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kSetFormatTo), VerbSetFormat);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kCloseFormat), VerbCloseFormat);
}

}  // namespace runtime::screen_glue
