// COPY TO, APPEND FROM, COPY STRUCTURE, COPY TO ... STRUCTURE EXTENDED,
// CREATE and CREATE ... FROM: clauses read here, tables opened and records
// moved through the data engine, text written and read by the data layer's
// text export and import.
//
// Transfer states (one per line; only one COPY TO or APPEND FROM at a time):
//   idle --first execution--> under way --scope exhausted / error--> idle
// Under way: the temporary area holds the new table of COPY TO or the
// source of APPEND FROM (none for a text file, which is held here), and the
// instruction is executed again for every record. The end always closes the
// temporary area and the text file and selects the starting area again.
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "format/verb_codes.h"
#include "runtime/core/expression.h"
#include "runtime/core/glossary.h"
#include "runtime/core/host_services.h"
#include "runtime/core/limits.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/dbt_memo.h"
#include "runtime/data/key_of_record.h"
#include "runtime/data/structure_extended.h"
#include "runtime/data/text_export_line.h"
#include "runtime/data/text_import_reader.h"
#include "runtime/data/transfer_format.h"
#include "runtime/module/data_engine.h"
#include "runtime/module/layers.h"
#include "runtime/module/transfer_glue.h"

namespace runtime::transfer_glue {
namespace {

using format::ErrorCode;
using format::Status;
using format::VerbCode;
namespace code = data::code;

#define TRY_ASSIGN(var, expr)                 \
  auto var##_r = (expr);                      \
  if (!var##_r.ok()) return var##_r.status(); \
  auto var = *var##_r

using TransferLine = TransferCopy;

// The line's transfer state lives in the module's per-line layers.
TransferLine& StateOf(Run& run) {
  return LayersOf(run).transfer[static_cast<std::size_t>(run.slot)].copy;
}

constexpr Keyword kFormatWords[] = {
    {"DELIMITED", 4}, {"WITH", 4}, {"BLANK", 4}, {"TYPE", 4}, {"SDF", 3}};
enum { kDelimited = 1, kWith, kBlank, kTypeWord, kSdf };
constexpr Keyword kFieldsWord[] = {{"FIELDS", 4}};
constexpr Keyword kToWord[] = {{"TO", 2}};
constexpr Keyword kStructureWords[] = {{"STRUCTURE", 4}, {"EXTENDED", 2}};
constexpr Keyword kFromWord[] = {{"FROM", 4}};

void JumpTo(Run& run, std::uint32_t position) {
  run.has_jump = true;
  run.jump_position = position;
}

int LowestEmptyArea(Run& run) {
  const data::DataLine& line = dataeng::LineOf(run);
  for (int i = 1; i <= data::kMaxWorkAreas; ++i) {
    if (!line.areas[static_cast<std::size_t>(i)].open) return i;
  }
  return 0;
}

data::WorkArea& AreaOf(Run& run, int area) {
  return dataeng::LineOf(run).areas[static_cast<std::size_t>(area)];
}

std::span<std::uint8_t> RecordOf(data::WorkArea& a) {
  return std::span(a.buffer.data(), static_cast<std::size_t>(a.table->record_length()));
}

bool SamePath(Run& run, std::string_view a, std::string_view b) {
  platform::Dos& dos = dataeng::DosOf(run);
  auto fa = dos.FullPath(a);
  auto fb = dos.FullPath(b);
  return fa.ok() && fb.ok() && *fa == *fb;
}

// Opens `spec` in area `area` like USE, then selects `back` again.
Status OpenIn(Run& run, int area, const FileSpec& spec, std::uint16_t mode, int back) {
  dataeng::SelectArea(run, area);
  Status s = dataeng::OpenTable(run, spec, "", mode);
  dataeng::SelectArea(run, back);
  return s;
}

std::string MemoPathOf(std::string_view table_path) {
  std::string p(table_path);
  const std::size_t dot = p.find_last_of(".\\");
  if (dot != std::string::npos && p[dot] == '.') p.resize(dot);
  p += ".DBT";
  return p;
}

// Step 1 of preparing a new table file: the name must not be in use. A
// file a work area has open is in use too, whether it is the table (COPY
// TO onto the table being copied would delete it), its memo file or an
// index; another line's use of a table is also found by opening it
// exclusively. An existing file is then deleted.
Status ClearTarget(Run& run, const FileSpec& spec) {
  const data::DataLine& line = dataeng::LineOf(run);
  if (OpenInArea(run, spec.full.view())) return code::kFileInUse;
  platform::Dos& dos = dataeng::DosOf(run);
  auto probe = dos.Open(spec.full.view(), platform::Access::kRead, platform::Share::kDenyNone);
  if (!probe.ok()) return Status();  // no such file: go on
  (void)dos.Close(*probe);
  const int area = LowestEmptyArea(run);
  if (area == 0) return code::kNoEmptyArea;
  const int back = line.current;
  Status s = OpenIn(run, area, spec, dataeng::kModeExclusive, back);
  if (s.code() == code::kFileInUse || s.code() == code::kDisconnecting) return s;
  if (s.ok()) (void)dataeng::CloseArea(run, area);
  (void)dos.Delete(spec.full.view());
  return Status();
}

// Steps 2 to 4: the new table through one handle, and its memo file when a
// memo field is among the fields.
Status WriteNewTable(Run& run, const FileSpec& spec, std::span<const data::FieldSpec> fields) {
  platform::Dos& dos = dataeng::DosOf(run);
  auto h = dos.Create(spec.full.view(), 0);
  if (!h.ok()) return data::MapDosError(h.error());
  Status s = data::DbfTable::Create(dos, *h, fields, dataeng::Today(run));
  (void)dos.Close(*h);
  if (!s.ok()) {
    (void)dos.Delete(spec.full.view());
    return s;
  }
  bool memo = false;
  for (const data::FieldSpec& f : fields) memo = memo || f.type == 'M';
  if (!memo) return Status();
  auto m = dos.Create(MemoPathOf(spec.full.view()), 0);
  if (!m.ok()) return data::MapDosError(m.error());
  s = data::MemoFile::Create(dos, *m);
  (void)dos.Close(*m);
  return s;
}

std::vector<data::FieldSpec> SpecsOf(const data::DbfTable& t, std::span<const int> list) {
  std::vector<data::FieldSpec> out;
  const std::size_t n = list.empty() ? static_cast<std::size_t>(t.field_count()) : list.size();
  for (std::size_t i = 0; i < n; ++i) {
    const data::FieldInfo& f = t.field(list.empty() ? static_cast<int>(i) : list[i]);
    out.push_back({f.name, f.type, f.length, f.decimals});
  }
  return out;
}

// A FIELDS item: a field of the current area, else 1138.
Status AddFieldItem(Run& run, std::uint16_t ref, int& count, std::array<int, 128>& list) {
  // A bare name is taken as it is written (a field name evaluates to the
  // field's value); a literal item is its text.
  std::string_view name = GlossaryName(run, ref);
  if (name.empty()) {
    auto text = OperandText(run, ref);
    if (!text.ok()) return code::kNotAFieldItem;
    name = *text;
  }
  const int f = dataeng::Current(run).table->FindField(name);
  if (f < 0) return code::kNotAFieldItem;
  if (count == data::kMaxFieldItems) return code::kTooManyFieldItems;
  list[static_cast<std::size_t>(count++)] = f;
  return Status();
}

// Words that end a FIELDS list of COPY TO.
bool EndsFieldsList(Run& run, std::uint16_t ref) {
  return KeywordOf(run, ref, kFormatWords) != 0 || KeywordOf(run, ref, kScopeWords) != 0;
}

// The clauses of COPY TO and APPEND FROM after the file name.
struct Clauses {
  data::TextFormat format;
  bool text = false;
  Scope scope;
  bool has_range = false;
  int list_count = 0;
  std::array<int, data::kMaxFieldItems> list{};
  bool fields_clause = false;
};

Status ReadClauses(Run& run, const ValueList& v, bool fields_allowed, Clauses& c) {
  for (int i = 1; i < v.count; ++i) {
    auto scope = ScopeClause(run, v, i, c.scope, c.has_range);
    if (!scope.ok()) return scope.status();
    if (*scope) continue;
    const std::uint16_t ref = Ref(v, i);
    if (fields_allowed && KeywordOf(run, ref, kFieldsWord) == 1) {
      c.fields_clause = true;
      while (i + 1 < v.count && !EndsFieldsList(run, Ref(v, i + 1))) {
        Status s = AddFieldItem(run, Ref(v, ++i), c.list_count, c.list);
        if (!s.ok()) return s;
      }
      if (c.list_count == 0) return code::kNotAFieldItem;
      continue;
    }
    switch (KeywordOf(run, ref, kFormatWords)) {
      case kTypeWord:
        continue;  // a filler word
      case kSdf:
        c.text = true;
        c.format = data::TextFormat::Sdf();
        continue;
      case kDelimited: {
        c.text = true;
        c.format = data::TextFormat::Delimited();
        if (i + 1 >= v.count) continue;
        const std::uint16_t next = Ref(v, i + 1);
        if (KeywordOf(run, next, kScopeWords) != 0) continue;
        const int word = KeywordOf(run, next, kFormatWords);
        if (word != kWith) {
          if (word != 0) return code::kClauseSyntax;
          return GlossaryName(run, next).empty() ? code::kWrongOperandKind
                                                 : code::kWrongOperandName;
        }
        ++i;
        if (i + 1 >= v.count) return code::kClauseSyntax;
        const std::uint16_t with = Ref(v, ++i);
        if (KeywordOf(run, with, kFormatWords) == kBlank) {
          c.format = data::TextFormat::DelimitedWithBlank();
          continue;
        }
        Item item;
        Status s = ResolveItem(run, with, item);
        if (!s.ok()) return s;
        if (item.type != 'B') return code::kWrongOperandKind;
        c.format = data::TextFormat::DelimitedWith(item.view());
        continue;
      }
      default:
        return code::kClauseSyntax;
    }
  }
  return Status();
}

// Ends the transfer: the text file gets its end byte and is closed, the
// temporary area is closed, the starting area selected again.
Status EndTransfer(Run& run, Status result) {
  TransferLine& t = StateOf(run);
  if (!t.active) return result;
  t.active = false;
  DropScope(run);
  platform::Dos& dos = dataeng::DosOf(run);
  if (t.text && t.handle != 0) {
    if (t.copy_to) {
      Status s = t.writer.Finish();
      if (result.ok()) result = s;
    }
    (void)dos.Close(t.handle);
    t.handle = 0;
  }
  if (t.temp_area != 0) {
    Status s = dataeng::CloseArea(run, t.temp_area);
    if (result.ok()) result = s;
    t.temp_area = 0;
  }
  dataeng::SelectArea(run, t.start_area);
  return result;
}

// Moves the giving record (area `from`) into a new record of `to`: fields
// by name when the types agree, memo texts copied, the deletion mark
// carried over.
Status MoveTableRecord(Run& run, int from, int to) {
  data::WorkArea& g = AreaOf(run, from);
  data::WorkArea& r = AreaOf(run, to);
  Status s = dataeng::EnsureRecord(run, g);
  if (!s.ok()) return s;
  const bool deleted = g.deleted;
  s = dataeng::AppendBlank(run, to);
  if (!s.ok()) return s;
  const data::DbfTable& gt = *g.table;
  const data::DbfTable& rt = *r.table;
  for (int i = 0; i < rt.field_count(); ++i) {
    const data::FieldInfo& rf = rt.field(i);
    const int j = gt.FindField(rf.name);
    if (j < 0 || rf.type == 'U' || gt.field(j).type != rf.type) continue;
    if (rf.type == 'M') {
      const std::uint32_t block = data::ReadMemoBlock(data::FieldBytes(RecordOf(g), gt.field(j)));
      if (block == 0 || !g.memo.has_value() || !r.memo.has_value()) continue;
      // The receiving memo file's next free block as it stands now:
      // another line may have appended texts to it since the last record
      // (the transfer yields between records), and a number kept from
      // then would copy this text over theirs.
      auto fresh = data::MemoFile::Open(dataeng::DosOf(run), r.memo->handle());
      if (!fresh.ok()) return fresh.status();
      r.memo.emplace(*fresh);
      auto copied = r.memo->CopyTextFrom(*g.memo, block);
      if (!copied.ok()) return copied.status();
      data::PutMemoBlock(RecordOf(r), rf, *copied);
      r.buffer_dirty = true;
      continue;
    }
    Item value;
    s = dataeng::FieldItem(run, from, j, value);
    if (!s.ok()) return s;
    s = dataeng::ReplaceField(run, to, i, value);
    if (!s.ok()) return s;
  }
  if (deleted) return dataeng::SetDeleted(run, to, true);
  return Status();
}

// The pseudo-table's record (the receiving table's layout) into a new
// record of `to`, through the receiving table's own field stores.
Status MoveTextRecord(Run& run, std::span<const std::uint8_t> record, int to) {
  Status s = dataeng::AppendBlank(run, to);
  if (!s.ok()) return s;
  const data::DbfTable& rt = *AreaOf(run, to).table;
  for (int i = 0; i < rt.field_count(); ++i) {
    const data::FieldInfo& f = rt.field(i);
    const std::string_view text = data::FieldBytes(record, f);
    Item value;
    switch (f.type) {
      case 'C':
        value = Item::Text(reinterpret_cast<const std::uint8_t*>(text.data()),
                           static_cast<int>(text.size()));
        break;
      case 'N':
        value = Item::Number(data::ReadNumber(text));
        break;
      case 'D':
        value = Item::Date(data::JulianDayOfText(text));
        break;
      case 'L':
        value = Item::Logical(data::ReadLogical(text));
        break;
      default:
        continue;  // memo fields stay empty
    }
    s = dataeng::ReplaceField(run, to, i, value);
    if (!s.ok()) return s;
  }
  return Status();
}

// One execution of a transfer under way.
Status StepTransfer(Run& run, const Scope& scope) {
  TransferLine& t = StateOf(run);
  if (!t.copy_to && t.text) {
    // APPEND FROM a text: one line per execution, up to the end of the text.
    if (t.cursor.at_end() || (t.limited && t.left == 0)) {
      return EndTransfer(run, t.cursor.status());
    }
    std::array<std::uint8_t, data::kMaxRecordLength + 2> record{};
    const data::DbfTable& rt = *AreaOf(run, t.receiving_area).table;
    const auto rec = std::span(record.data(), static_cast<std::size_t>(rt.record_length()));
    data::ImportLine(t.cursor, t.format, rt.fields(), rec);
    Status s = MoveTextRecord(run, rec, t.receiving_area);
    if (s.ok()) s = t.cursor.NextLine();
    if (!s.ok()) return EndTransfer(run, s);
    if (t.limited) --t.left;
    HostPoll(run);
    JumpTo(run, run.record.position);
    return Status();
  }
  auto step = StepScope(run, scope);
  if (!step.ok()) return EndTransfer(run, step.status());
  if (*step == ScopeStep::kEnd) return EndTransfer(run, Status());
  if (*step == ScopeStep::kFirst) return Status();
  if (*step == ScopeStep::kTake) {
    Status s;
    const int current = dataeng::LineOf(run).current;
    if (t.copy_to && t.text) {
      data::WorkArea& a = AreaOf(run, current);
      s = dataeng::EnsureRecord(run, a);
      if (s.ok()) {
        std::array<std::uint8_t, data::kMaxExportLine> line{};
        const std::size_t n = data::ExportLine(
            t.format, a.table->fields(),
            std::span<const int>(t.list.data(), static_cast<std::size_t>(t.list_count)),
            RecordOf(a), line);
        s = t.writer.Append(std::span<const std::uint8_t>(line.data(), n));
      }
    } else {
      s = MoveTableRecord(run, current, t.copy_to ? t.temp_area : t.receiving_area);
    }
    if (!s.ok()) return EndTransfer(run, s);
    HostPoll(run);
  }
  auto more = NextRecord(run);
  if (!more.ok()) return EndTransfer(run, more.status());
  if (!*more) return EndTransfer(run, Status());
  return Status();
}

bool UnderWay(Run& run) {
  TransferLine& t = StateOf(run);
  if (!t.active) return false;
  if (t.position == run.record.position && (t.text && !t.copy_to ? true : ScopePending(run))) {
    return true;
  }
  // Left over from a transfer that an error or a jump cut short.
  (void)EndTransfer(run, Status());
  return false;
}

// COPY TO file STRUCTURE EXTENDED
Status CopyStructureExtended(Run& run, std::string_view name) {
  FileSpec spec;
  Status s = ResolvePath(run, name, "DBF", spec);
  if (!s.ok()) return s;
  s = ClearTarget(run, spec);
  if (!s.ok()) return s;
  platform::Dos& dos = dataeng::DosOf(run);
  auto h = dos.Create(spec.full.view(), 0);
  if (!h.ok()) return data::MapDosError(h.error());
  s = data::WriteStructureExtended(dos, *h, dataeng::Current(run).table->fields(),
                                   dataeng::Today(run));
  (void)dos.Close(*h);
  return s;
}

// COPY TO file [FIELDS list] [scope] [FOR cond] [WHILE cond] [[TYPE] SDF /
// [TYPE] DELIMITED [WITH BLANK / WITH string]]; COPY TO file STRUCTURE EXTENDED
Status VerbCopyTo(Run& run, const ValueList& v) {
  Clauses c;
  TransferLine& t = StateOf(run);
  if (UnderWay(run)) {
    Status s = ReadClauses(run, v, true, c);
    if (!s.ok()) return EndTransfer(run, s);
    ApplyDefault(c.scope, c.has_range, ScopeKind::kAll, ScopeKind::kAll, ScopeKind::kRest);
    return StepTransfer(run, c.scope);
  }
  if (!dataeng::Current(run).open) return code::kTransferNoTable;
  if (v.count < 1) return code::kClauseSyntax;
  TRY_ASSIGN(name, OperandText(run, Ref(v, 0)));
  if (v.count >= 3 && KeywordOf(run, Ref(v, 1), kStructureWords) == 1 &&
      KeywordOf(run, Ref(v, 2), kStructureWords) == 2) {
    return CopyStructureExtended(run, name);
  }
  Status s = ReadClauses(run, v, true, c);
  if (!s.ok()) return s;
  ApplyDefault(c.scope, c.has_range, ScopeKind::kAll, ScopeKind::kAll, ScopeKind::kRest);
  FileSpec spec;
  s = ResolvePath(run, name, c.text ? "TXT" : "DBF", spec);
  if (!s.ok()) return s;
  const data::DataLine& line = dataeng::LineOf(run);
  const std::span<const int> list(c.list.data(), static_cast<std::size_t>(c.list_count));
  t = TransferLine{};
  t.copy_to = true;
  t.text = c.text;
  t.format = c.format;
  t.list_count = c.list_count;
  t.list = c.list;
  t.start_area = line.current;
  t.position = run.record.position;
  platform::Dos& dos = dataeng::DosOf(run);
  if (c.text) {
    // A text over a file a work area has open (a table, its memo file, an
    // index) would delete it.
    if (OpenInArea(run, spec.full.view())) return code::kFileInUse;
    (void)dos.Delete(spec.full.view());
    auto h = dos.Create(spec.full.view(), 0);
    if (!h.ok()) return data::MapDosError(h.error());
    t.handle = *h;
    t.writer.Start(dos, *h);
  } else {
    s = ClearTarget(run, spec);
    if (!s.ok()) return s;
    s = WriteNewTable(run, spec, SpecsOf(*dataeng::Current(run).table, list));
    if (!s.ok()) return s;
    const int area = LowestEmptyArea(run);
    if (area == 0) return code::kNoEmptyArea;
    s = OpenIn(run, area, spec, dataeng::kModeExclusive, t.start_area);
    if (!s.ok()) return s;
    t.temp_area = area;
  }
  t.active = true;
  return StepTransfer(run, c.scope);
}

// APPEND FROM file [scope] [FOR cond] [WHILE cond] [[TYPE] SDF / [TYPE]
// DELIMITED [WITH BLANK / WITH string]]
Status VerbAppendFrom(Run& run, const ValueList& v) {
  Clauses c;
  TransferLine& t = StateOf(run);
  if (UnderWay(run)) {
    Status s = ReadClauses(run, v, false, c);
    if (!s.ok()) return EndTransfer(run, s);
    ApplyDefault(c.scope, c.has_range, ScopeKind::kRest, ScopeKind::kRest, ScopeKind::kRest);
    return StepTransfer(run, c.scope);
  }
  if (!dataeng::Current(run).open) return code::kTransferNoTable;
  if (v.count < 1) return code::kClauseSyntax;
  TRY_ASSIGN(name, OperandText(run, Ref(v, 0)));
  Status s = ReadClauses(run, v, false, c);
  if (!s.ok()) return s;
  ApplyDefault(c.scope, c.has_range, ScopeKind::kRest, ScopeKind::kRest, ScopeKind::kRest);
  FileSpec spec;
  s = ResolvePath(run, name, c.text ? "TXT" : "DBF", spec);
  if (!s.ok()) return s;
  data::DataLine& line = dataeng::LineOf(run);
  t = TransferLine{};
  t.copy_to = false;
  t.text = c.text;
  t.format = c.format;
  t.start_area = line.current;
  t.receiving_area = line.current;
  t.position = run.record.position;
  // The receiving table as its own source would read every record it
  // appends and never reach its end (read as a text, it cannot be written
  // while it is being read): refused as in use, as COPY TO onto the table
  // being copied is.
  if (SamePath(run, dataeng::Current(run).path.data(), spec.full.view())) {
    return code::kFileInUse;
  }
  if (c.text) {
    // The pseudo-table is no work area: FOR and WHILE have no fields to
    // be evaluated on.
    if (c.scope.has_for || c.scope.has_while) return ErrorCode::kNotYetImplemented;
    platform::Dos& dos = dataeng::DosOf(run);
    auto h = dos.Open(spec.full.view(), platform::Access::kRead, platform::Share::kDenyWrite);
    if (!h.ok()) return data::MapDosError(h.error());
    t.handle = *h;
    s = t.cursor.Start(dos, *h);
    if (s.ok() && c.scope.kind == ScopeKind::kRecord) s = t.cursor.GoTo(c.scope.n);
    if (!s.ok()) {
      (void)dos.Close(*h);
      return s;
    }
    t.limited = c.scope.kind == ScopeKind::kNext || c.scope.kind == ScopeKind::kRecord;
    t.left = c.scope.kind == ScopeKind::kRecord ? 1 : c.scope.n;
    t.active = true;
    JumpTo(run, run.record.position);
    return Status();
  }
  const int area = LowestEmptyArea(run);
  if (area == 0) return code::kNoEmptyArea;
  dataeng::SelectArea(run, area);
  s = dataeng::OpenTable(run, spec, "", line.set_exclusive ? dataeng::kModeExclusive : 0);
  if (!s.ok()) {
    dataeng::SelectArea(run, t.start_area);
    return s;
  }
  t.temp_area = area;
  t.active = true;
  // REST starts at the first record of the source just opened.
  return StepTransfer(run, c.scope);
}

// COPY STRUCTURE TO file [FIELDS list]; FIELDS may also come first.
Status VerbCopyStructure(Run& run, const ValueList& v) {
  if (!dataeng::Current(run).open) return code::kTransferNoTable;
  std::optional<std::string_view> name;
  int count = 0;
  std::array<int, data::kMaxFieldItems> list{};
  for (int i = 0; i < v.count; ++i) {
    if (KeywordOf(run, Ref(v, i), kToWord) == 1) {
      if (i + 1 >= v.count) return code::kMissingToOperand;
      TRY_ASSIGN(n, OperandText(run, Ref(v, ++i)));
      name = n;
    } else if (KeywordOf(run, Ref(v, i), kFieldsWord) == 1) {
      while (i + 1 < v.count && KeywordOf(run, Ref(v, i + 1), kToWord) == 0 &&
             KeywordOf(run, Ref(v, i + 1), kFieldsWord) == 0) {
        Status s = AddFieldItem(run, Ref(v, ++i), count, list);
        if (!s.ok()) return s;
      }
      if (count == 0) return code::kNotAFieldItem;
    } else {
      return code::kClauseSyntax;
    }
  }
  if (!name) return code::kMissingToOperand;
  FileSpec spec;
  Status s = ResolvePath(run, *name, "DBF", spec);
  if (!s.ok()) return s;
  s = ClearTarget(run, spec);
  if (!s.ok()) return s;
  return WriteNewTable(run, spec,
                       SpecsOf(*dataeng::Current(run).table,
                               std::span<const int>(list.data(), static_cast<std::size_t>(count))));
}

// CREATE file; CREATE file FROM file2
Status VerbCreate(Run& run, const ValueList& v) {
  if (v.count < 1) return code::kClauseSyntax;
  TRY_ASSIGN(name, OperandText(run, Ref(v, 0)));
  FileSpec spec;
  Status s = ResolvePath(run, name, "DBF", spec);
  if (!s.ok()) return s;
  platform::Dos& dos = dataeng::DosOf(run);
  if (v.count == 1) {
    s = ClearTarget(run, spec);
    if (!s.ok()) return s;
    auto h = dos.Create(spec.full.view(), 0);
    if (!h.ok()) return data::MapDosError(h.error());
    s = data::WriteStructureExtended(dos, *h, {}, dataeng::Today(run));
    (void)dos.Close(*h);
    return s;
  }
  if (v.count != 3 || KeywordOf(run, Ref(v, 1), kFromWord) != 1) return code::kClauseSyntax;
  TRY_ASSIGN(from_name, OperandText(run, Ref(v, 2)));
  FileSpec from;
  s = ResolvePath(run, from_name, "DBF", from);
  if (!s.ok()) return s;
  // The new table over its own description would delete the description
  // before it is read.
  if (SamePath(run, spec.full.view(), from.full.view())) return code::kFileInUse;
  data::DataLine& line = dataeng::LineOf(run);
  const int start = line.current;
  s = dataeng::CloseArea(run, start);
  if (!s.ok()) return s;
  s = ClearTarget(run, spec);
  if (!s.ok()) return s;
  const int area = LowestEmptyArea(run);
  if (area == 0) return code::kNoEmptyArea;
  const std::uint16_t mode = line.set_exclusive ? dataeng::kModeExclusive : 0;
  s = OpenIn(run, area, from, mode, start);
  if (!s.ok()) return s;
  auto specs = data::ReadStructureExtended(*AreaOf(run, area).table);
  (void)dataeng::CloseArea(run, area);
  dataeng::SelectArea(run, start);
  if (!specs.ok()) return specs.status();
  s = WriteNewTable(run, spec, *specs);
  if (!s.ok()) return s.code() == code::kInvalidElementType ? code::kNotStructureExtended : s;
  return dataeng::OpenTable(run, spec, "", mode);
}

}  // namespace

void EndRunTransfer(Run& run) {
  if (run.slot > 0 && StateOf(run).active) (void)EndTransfer(run, Status());
}

void InstallTransfers(Dispatch& d) {
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kCopyTo), VerbCopyTo);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kAppendFrom), VerbAppendFrom);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kCopyStructure), VerbCopyStructure);
  RegisterVerb(d, static_cast<std::uint16_t>(VerbCode::kCreate), VerbCreate);
}

}  // namespace runtime::transfer_glue
