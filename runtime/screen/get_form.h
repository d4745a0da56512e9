// The full-screen form: the GET pool that @ ... GET fills and the READ loop
// that edits it. Values come in and go out as the formatter's Datum; the
// caller stores the changed ones into their variables.
//
// READ loop (one GET is current at a time):
//
//   start ──> edit current ──key──> in-field key: edit, stay
//                 │  ^                typed char fills the last position:
//                 │  │                  bell; CONFIRM OFF: as Down
//                 │  └── refused value (RANGE, bad date): bell, cursor to
//                 │      the start of the GET, editing goes on
//                 ├─ Up / Left at the start ──> previous editable GET
//                 ├─ Down / Enter / Right at the end ──> next editable GET,
//                 │      past the last one: end
//                 └─ PgDn PgUp Ctrl-W Ctrl-Home F1 Esc (F2..F10 with FKEY) ──> end
//
// While the READ waits for a key it watches the table fields behind its
// GETs (FieldWatch): a GET whose field another line has changed shows the
// new value, and an edit of it that was not stored yet is dropped (the
// current GET starts over at its first position). SET UPDATE BELL decides
// whether the bell sounds for it.
//
// Invariants: (1) the edit text of a GET always has the width of its
// template; (2) the cursor is inside 0..width; (3) only template symbol
// positions change. Any key stream leaves the form in one of these states,
// and a stream that ends (the caller gone) ends the READ with its code.
#ifndef RUNTIME_SCREEN_GET_FORM_H_
#define RUNTIME_SCREEN_GET_FORM_H_

#include <array>
#include <cstdint>

#include "format/status.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/formatter.h"
#include "runtime/screen/key_reader.h"
#include "runtime/screen/terminal_output.h"

namespace runtime::screen {

// GET entry flags.
inline constexpr std::uint16_t kGetChanged = 0x0004;
inline constexpr std::uint16_t kGetRedisplay = 0x0002;
inline constexpr std::uint16_t kGetRangeLow = 0x0010;
inline constexpr std::uint16_t kGetRangeHigh = 0x0020;
inline constexpr std::uint16_t kGetNoedit = 0x0100;
inline constexpr std::uint16_t kGetEdit = 0x0200;
inline constexpr std::uint16_t kGetReadonly = 0x0400;
inline constexpr std::uint16_t kGetNoenhance = 0x0800;

// Bytes an entry takes of the GET pool: 18 and its picture, 16 more with
// RANGE.
inline constexpr int kGetEntryBytes = 18;
inline constexpr int kGetRangeBytes = 16;
// Entries the form keeps at most, whatever the pool size: one screen of
// fields, and each entry keeps its edit text beside it.
inline constexpr int kMaxGets = 64;

struct GetEntry {
  int row = 0, col = 0;
  std::uint16_t target = 0;  // the variable's reference (an array element: the array's name)
  int element = 0;           // an array element: its index, 1-based; 0 for none
  int area = 0, field = -1;  // a table field: its work area and field index
  std::uint16_t flags = 0;
  char type = 'B';  // 'B', 'N', 'D', 'L', 'M'
  FixedText<kMaxPictureText> picture;
  double low = 0, high = 0;  // RANGE
  Datum original;            // text values point into `original_text`
  FixedText<kMaxValueText> original_text;
  // Editing state.
  FixedText<kMaxPictureText> text;  // the edit text, template wide
  FixedText<kMaxPictureText> mask;  // per position: the template symbol, or 0 for a literal
  // A number without a template of its own edits in this one: the field's
  // width and decimals, or the form its value first showed in.
  FixedText<kMaxPictureText> number_template;
  int point = -1;        // a number: the template's decimal point with digits after it, or -1
  bool touched = false;  // a key changed the edit text
  int window = 0;        // function S: the shown width (0: all)
  int scroll = 0;        // function S: the first position shown
  Datum value;           // the value after leaving the GET
  FixedText<kMaxValueText> value_text;
  // A field GET: the field's value as this line last read or stored it;
  // a field that reads otherwise was changed by another line.
  Datum seen;
  FixedText<kMaxValueText> seen_text;
};

struct GetPool {
  std::array<GetEntry, kMaxGets> entries{};
  int count = 0;
  int bytes = 0;  // of the run's GET pool
};

// SET UPDATE BELL: when the bell sounds as a READ shows a field that
// another line changed: never, whenever a GET is shown again, or only when
// an edit not stored yet is dropped.
enum class UpdateBell : std::uint8_t { kOff, kOn, kRollback };

// The form's settings.
struct FormSettings {
  FormatSettings format;
  bool confirm = false;
  bool bell = true;
  bool delimiters = false;
  char left = ':', right = ':';
  bool intensity = true;
  bool fkey = false;  // READ FKEY
  UpdateBell update_bell = UpdateBell::kOff;
};

// The table fields behind a form's GETs, as the READ sees them.
class FieldWatch {
 public:
  virtual ~FieldWatch() = default;
  // Whether another line may have written the record `area` stands on
  // (cheap: asked before every wait for a key).
  virtual bool MayHaveChanged(int area) = 0;
  // The field's value now; a text value points into `text`.
  virtual format::Status FieldValue(int area, int field, Datum& out,
                                    FixedText<kMaxValueText>& text) = 0;
};

struct ReadOutcome {
  int exit_key = 0;
  int current = -1;  // the GET the READ ended on
  int read_key = 0;  // READKEY(): the exit key's code, +256 when a GET changed
  bool changed = false;
};

// @ row,col GET: checks the clauses, appends the entry (105 when the pool
// of `pool_size` bytes or the entry table is full) and draws it.
// `range` is null without RANGE. `number_template` is the template a
// number without one of its own edits in (a field's width and decimals);
// empty: the width its value shows in.
format::Status AddGet(GetPool& pool, int pool_size, TerminalOutput& out, const FormSettings& s,
                      int row, int col, std::uint16_t target, const Datum& value,
                      const Picture& picture, std::string_view picture_text, const Datum* range_low,
                      const Datum* range_high, std::uint16_t flags,
                      std::string_view number_template = {});

// The template of a numeric table field: its width with the point before
// its decimals ("99999.99" for a width of 8 and 2 decimals).
FixedText<kMaxPictureText> FieldNumberTemplate(int length, int decimals);

// READ: edits the GETs until an exit key; `flags` are added to every GET
// (READ SHARED, NOEDIT, NOENHANCE); `start` is the entry to begin with
// (READ SELECT), -1 for the first editable one. The values of changed GETs are left in
// each entry's `value` with kGetChanged set. `watch`, when given, is asked
// about the fields of field GETs while the READ waits for keys.
format::Result<ReadOutcome> RunRead(GetPool& pool, TerminalOutput& out, KeyReader& keys,
                                    const FormSettings& s, std::uint16_t flags, int start = -1,
                                    FieldWatch* watch = nullptr);

// The value of field GET `g` was stored into its field, which now reads
// as `now` (cut or rounded to the field): what every GET of that field has
// seen.
void NoteStored(GetPool& pool, int g, const Datum& now);

void ReleaseGets(GetPool& pool);

// The READKEY() code of an exit key.
int ReadKeyCode(int key);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_GET_FORM_H_
