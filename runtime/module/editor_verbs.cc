/*
 * Binds the screen layer's memo editor to a run: names, keys, messages and open tables are wrapped
 * in small adapters and handed to the editor. The shared state is the EditorLine of the run's
 * slot, with the options, the memo width and the texts held during a READ. BeginReadMemos readies
 * it, EditMemoGet edits one memo, and EndReadMemos settles the held texts through AreaMemoTarget,
 * which puts block numbers into the record buffer. PrintMemoField uses the same width and options
 * without a READ. Installing also chains a close hook that ends the slot's editor state.
 */
#include "runtime/module/editor_verbs.h"

#include <algorithm>
#include <array>
#include <string>

#include "format/verb_codes.h"
#include "platform/dos/dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/keyboard.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/dbf_table.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/layers.h"
#include "runtime/module/screen_glue.h"
#include "runtime/screen/keyboard_layer.h"

namespace runtime {

namespace {

using format::Status;

screen::EditorLine& EditorOf(Run& run) {
  return LayersOf(run).editor[static_cast<std::size_t>(run.slot)];
}

format::ErrorCode DosCode(platform::DosError e) { return data::MapDosError(e); }

// The run's keys, as the READ reads them: the core's queue, then the host.
class RunRawKeys : public screen::RawKeys {
 public:
  explicit RunRawKeys(Run& run) : run_(run) {}
  // Peeks before taking, so TakeKey runs only when a key is waiting; an error or a negative "no
  // key" value goes back unchanged.
  format::Result<int> Poll() override {
    auto k = PeekKey(run_);
    if (!k.ok() || *k < 0) return k;
    return TakeKey(run_);
  }
  format::Result<int> Wait() override {
    auto k = WaitKey(run_);
    if (!k.ok()) return k.status();
    return static_cast<int>(*k);
  }
  format::Result<int> WaitBriefly() override { return Poll(); }

 private:
  Run& run_;
};

class RunEditorHost : public screen::EditorHost {
 public:
  explicit RunEditorHost(Run& run) : run_(run) {}
  format::Result<int> ReadKey() override {
    RunRawKeys raw(run_);
    // A 0 from the key layer is no key for the editor, so the loop asks again; errors and all
    // other values end it.
    for (;;) {
      auto k = screen::ReadKey(screen_glue::LineOf(run_).keys, raw, true);
      if (!k.ok() || *k != 0) return k;
    }
  }
  // Typed names go through the run's name rules (protected names,
  // HOMEPATH); the DOS gate keeps them inside the mapped drives.
  Status ResolveTypedName(std::string_view typed, screen::PathText& full) override {
    FileSpec spec;
    Status s = dataeng::ResolveName(run_, typed, "", spec);
    if (!s.ok()) return s;
    full.clear();
    full.Append(spec.full.view().substr(0, std::min(spec.full.view().size(), full.capacity())));
    return Status();
  }
  void MessageFor(format::ErrorCode code, screen::MessageText& out) override {
    const auto m = RunMessage(run_, static_cast<std::uint16_t>(code));
    out.clear();
    out.Append(m.view().substr(0, std::min(m.view().size(), out.capacity())));
  }

 private:
  Run& run_;
};

// The line's work and hold file names, resolved like any file name.
struct LinePaths {
  FileSpec work, hold;
};

// The 13 characters hold an 8.3 name and its final zero. Both names share this buffer, so the work
// name must be resolved before HoldFileName overwrites it.
Status ResolveLinePaths(Run& run, LinePaths& p) {
  std::array<char, 13> name{};
  screen::WorkFileName(run.line, name);
  Status s = dataeng::ResolveName(run, name.data(), "", p.work);
  if (!s.ok()) return s;
  screen::HoldFileName(run.line, name);
  return dataeng::ResolveName(run, name.data(), "", p.hold);
}

// The context is filled with addresses and views, not copies: p and host must outlive it, which is
// why callers keep them as locals until the editor returns.
screen::EditorContext ContextOf(Run& run, const LinePaths& p, screen::EditorHost* host) {
  screen::EditorContext c;
  c.dos = &dataeng::DosOf(run);
  c.dos_code = DosCode;
  c.out = &screen_glue::TerminalOf(run);
  c.host = host;
  c.work_path = p.work.full.view();
  c.hold_path = p.hold.full.view();
  return c;
}

// The area number is the index itself, so entry 0 is never handed out. Testing the table here lets
// callers use the returned area's table without a check of their own.
format::Result<data::WorkArea*> MemoArea(Run& run, int area) {
  if (area < 1 || area > static_cast<int>(data::kMaxWorkAreas)) return kMemoAreaNotOpen;
  data::WorkArea& a = dataeng::LineOf(run).areas[static_cast<std::size_t>(area)];
  if (!a.open || !a.table) return kMemoAreaNotOpen;
  return &a;
}

// The table's memo file: same path and base name, extension DBT.
FixedText<kMaxPathText + 16> MemoPathOf(const data::WorkArea& a) {
  std::string_view path(a.path.data());
  const std::size_t slash = path.find_last_of("\\:/");
  // The dot is searched only behind the last separator, so a dot in a directory name is not taken
  // for the extension: C:\A.B\CUST becomes C:\A.B\CUST.DBT, and C:\DATA\CUST.DBF becomes
  // C:\DATA\CUST.DBT.
  const std::size_t dot = path.find('.', slash == std::string_view::npos ? 0 : slash + 1);
  FixedText<kMaxPathText + 16> out;
  (void)out.append(path.substr(0, dot));
  (void)out.append(".DBT");
  return out;
}

// Pending texts go into the area's own memo file through its open handle;
// the data engine's memo object then reads the new next free block.
class AreaMemoTarget : public screen::MemoTarget {
 public:
  explicit AreaMemoTarget(Run& run) : run_(run) {}
  // Opens nothing: the handle returned is the one the area already holds, and the area keeps
  // owning it.
  format::Result<int> OpenMemo(std::uint8_t area) override {
    auto a = MemoArea(run_, area);
    if (!a.ok()) return a.status();
    // As REPLACE refuses it: a text kept with EDIT on a READONLY table.
    if ((*a)->read_only) return data::code::kWriteRefused;
    if (!(*a)->memo || (*a)->memo_handle <= 0) return screen::kMemoFileNotFound;
    return (*a)->memo_handle;
  }
  // The handle is not closed here, since the area goes on using it. A new memo object is built
  // over it; if that fails, the old object stays in place.
  void CloseMemo(std::uint8_t area, int handle) override {
    auto a = MemoArea(run_, area);
    if (!a.ok()) return;
    auto m = data::MemoFile::Open(dataeng::DosOf(run_), handle);
    if (m.ok()) (*a)->memo.emplace(*m);
  }
  Status SetField(std::uint8_t area, std::uint16_t field, std::uint32_t block) override {
    auto a = MemoArea(run_, area);
    if (!a.ok()) return a.status();
    data::WorkArea& w = **a;
    if (field >= w.table->field_count()) return kMemoAreaNotOpen;
    // The record must be in the buffer before the block number is put there. At either end of the
    // table there is no record to change, so the call succeeds without touching the buffer.
    Status s = dataeng::EnsureRecord(run_, w);
    if (!s.ok()) return s;
    if (w.eof || w.bof) return Status();
    data::PutMemoBlock(
        std::span(w.buffer.data(), static_cast<std::size_t>(w.table->record_length())),
        w.table->field(field), block);
    // Nothing is written to the table here; the flag marks the changed buffer as still to be
    // written.
    w.buffer_dirty = true;
    return Status();
  }

 private:
  Run& run_;
};

class EmitSink : public screen::OutputSink {
 public:
  explicit EmitSink(Run& run) : run_(run) {}
  Status Write(std::string_view bytes) override { return screen_glue::Emit(run_, bytes); }

 private:
  Run& run_;
};

// The column where a printed memo begins, on the device that shows the
// text: the screen while the console is on, else the printer (whose margin
// it sends again after every line end itself), else the alternate file.
int MemoStartColumn(Run& run) {
  screen::ScreenLine& s = screen_glue::LineOf(run);
  if (run.console_on) return screen_glue::TerminalOf(run).col();
  // The margin is taken off so that the column counts from the text's left edge: column 20 with
  // margin 8 gives 12, and column 0 gives 0 instead of -8.
  if (s.printer_on) return std::max(s.printer.col() - s.printer.margin(), 0);
  if (s.alternate.on()) return s.alternate.col();
  return 0;
}

// SET EDITOR [TO] [keyword ...]: all options off, then each keyword's bit.
Status VerbSetEditor(Run& run, const ValueList& v) {
  // The order must match screen::kEditorKeywords, because the 1-based place of a match picks the
  // bit there. TO stands ninth, beyond the table, and so sets no bit.
  static constexpr Keyword kWords[] = {{"READONLY", 4}, {"NOMENU", 4},  {"NORFILE", 4},
                                       {"NORPATH", 4},  {"NOWFILE", 4}, {"NOWPATH", 4},
                                       {"NOISTAT", 4},  {"IGRAVE", 4},  {"TO", 2}};
  std::uint16_t options = 0;
  for (int i = 0; i < v.count; ++i) {
    auto k = MatchKeyword(run, v.refs[static_cast<std::size_t>(i)], kWords);
    if (!k.ok()) return k.status();
    if (*k <= 8)
      options = static_cast<std::uint16_t>(options | screen::kEditorKeywords[*k - 1].bit);
  }
  // Stored only after the last keyword has matched, so a bad keyword leaves the earlier options in
  // force.
  EditorOf(run).options = options;
  return Status();
}

// SET MEMOWIDTH TO [n]: 0 to 255; without a number 50.
Status VerbSetMemowidth(Run& run, const ValueList& v) {
  if (v.count == 0) {
    EditorOf(run).memo_width = screen::kDefaultMemoWidth;
    return Status();
  }
  Item item;
  Status s = screen_glue::ItemAt(run, v, 0, item);
  if (!s.ok()) return s;
  if (item.type != 'N') return format::ErrorCode::kWrongElementType;  // 1063
  // Written as a negated test so that a NaN is refused too. The upper test lets fractions through
  // for the cast to cut: 255.9 is stored as 255, while 256 is refused.
  if (!(item.num >= 0) || item.num >= screen::kMaxMemoWidth + 1) {
    return format::ErrorCode::kInputOutOfRange;  // 1085
  }
  EditorOf(run).memo_width = static_cast<int>(item.num);
  return Status();
}

// The close hook found at installation, called after the editor's own clean-up; null if there was
// none.
void (*g_previous_close)(Run& run) = nullptr;

// End of the run: work and hold files closed and deleted, state reset.
void CloseRunEditor(Run& run) {
  if (run.slot > 0) {
    screen::EditorLine& line = EditorOf(run);
    // EndProgram needs the line's state, so it must run before the line is replaced by an empty
    // one.
    line.EndProgram();
    line = screen::EditorLine{};
  }
  if (g_previous_close != nullptr) g_previous_close(run);
}

}  // namespace

void BeginReadMemos(Run& run, std::span<std::uint8_t> room) { EditorOf(run).BeginRead(room); }

format::Result<screen::EditOutcome> EditMemoGet(Run& run, int area, int field, bool get_readonly,
                                                bool get_edit) {
  auto a = MemoArea(run, area);
  if (!a.ok()) return a.status();
  data::WorkArea& w = **a;
  if (field < 0 || field >= w.table->field_count()) return kMemoAreaNotOpen;
  Item item;
  Status s = dataeng::FieldItem(run, area, field, item);
  if (!s.ok()) return s;
  LinePaths paths;
  s = ResolveLinePaths(run, paths);
  if (!s.ok()) return s;
  screen::EditorLine& line = EditorOf(run);
  // Kept as a named local because the request takes a view of it, which must stay valid through
  // EditMemo.
  const auto memo_path = MemoPathOf(w);
  screen::EditRequest request;
  request.field_name = w.table->field(field).name;
  request.area = static_cast<std::uint8_t>(area);
  request.field = static_cast<std::uint16_t>(field);
  request.memo_path = memo_path.view();
  // Block 0 stands for a memo without stored text, so an item of another type or without a
  // positive number gives 0.
  request.block = item.type == 'M' && item.num > 0 ? static_cast<std::uint32_t>(item.num) : 0;
  // Taken from read_options, not from the options SET EDITOR writes, so that verb does not by
  // itself change the choice made here.
  request.options =
      screen::GetEditorOptions(line.read_options, get_readonly, w.read_only, get_edit);
  RunEditorHost host(run);
  const screen::EditorContext context = ContextOf(run, paths, &host);
  auto outcome = screen::EditMemo(line, context, request);
  // A failed edit leaves the last key as it was.
  if (outcome.ok()) screen_glue::LineOf(run).keys.last_key = outcome->exit_key;
  return outcome;
}

format::Status EndReadMemos(Run& run, bool escaped) {
  screen::EditorLine& line = EditorOf(run);
  // With no text held there is nothing to store, so the names are not resolved and no error can
  // come from them.
  if (line.hold.count() == 0) return line.hold.EndRead();
  LinePaths paths;
  Status s = ResolveLinePaths(run, paths);
  if (!s.ok()) return s;
  RunEditorHost host(run);
  const screen::EditorContext context = ContextOf(run, paths, &host);
  AreaMemoTarget target(run);
  return screen::EndReadMemos(line, context, escaped, target);
}

format::Status PrintMemoField(Run& run, int area, std::uint32_t block) {
  screen::EditorLine& line = EditorOf(run);
  // Width 0 prints nothing, and the area is not even checked.
  if (line.memo_width == 0) return Status();
  std::string text;
  // Block 0 needs no open area: the text stays empty but still goes through PrintMemo.
  if (block != 0) {
    auto a = MemoArea(run, area);
    if (!a.ok()) return a.status();
    if (!(*a)->memo) return screen::kMemoFileNotFound;
    auto t = (*a)->memo->ReadText(block);
    if (!t.ok()) return t.status();
    text = std::move(*t);
  }
  EmitSink sink(run);
  // IGRAVE changes the byte passed as the soft one from 0x8D to 0x0A.
  const std::uint8_t soft = (line.options & screen::kEditIGrave) != 0 ? 0x0A : 0x8D;
  return screen::PrintMemo(text, line.memo_width, MemoStartColumn(run), soft, sink);
}

void InstallEditorVerbs(Dispatch& d) {
  RegisterVerb(d, static_cast<std::uint16_t>(format::VerbCode::kSetEditor), VerbSetEditor);
  RegisterVerb(d, static_cast<std::uint16_t>(format::VerbCode::kSetMemowidthTo), VerbSetMemowidth);
  // Without this test a second installation would save CloseRunEditor as its own predecessor, and
  // closing a run would call itself without end.
  if (d.hooks.close_run_resources != CloseRunEditor) {
    g_previous_close = d.hooks.close_run_resources;
    d.hooks.close_run_resources = CloseRunEditor;
  }
}

}  // namespace runtime
