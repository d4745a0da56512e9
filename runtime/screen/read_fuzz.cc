// Fuzz target: random key streams into a READ of a small form (a character
// GET with a picture and functions, a numeric GET with a RANGE, a date and
// a logical GET). No crash, no hang: the READ ends by an exit key or when
// the stream ends, and every entry keeps its edit text as wide as its
// template, with the cursor model on the screen.
//
// Input: byte 0 chooses the settings (CONFIRM, BELL, DELIMITERS, FKEY,
// the date format); the rest are key codes, 0xF0..0xF9 standing for the
// negative codes -1..-9 of the function keys, and 0xFA for a wait without
// a key in which another line changes the fields behind four of the GETs.
// The input's length chooses SET UPDATE BELL.
#include <cstdint>
#include <string_view>

#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/get_form.h"

namespace {

using namespace runtime::screen;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The fields of the form: each change gives every field a new value.
class FuzzFields : public FieldWatch {
 public:
  bool MayHaveChanged(int) override { return changes > 0; }
  format::Status FieldValue(int, int field, Datum& out, FixedText<kMaxValueText>& text) override {
    switch (field) {
      case 0:
        text.clear();
        text.AppendRepeated(static_cast<char>('a' + changes % 26),
                            static_cast<std::size_t>(changes % 12));
        out = Datum::Text(text.view());
        break;
      case 2:
        out = Datum::Number(changes * 37.25 - 500);
        break;
      case 3:
        out = Datum::Date(2451545 + changes);
        break;
      default:
        out = Datum::Logical(changes % 2 == 0);
        break;
    }
    return format::Status();
  }
  int changes = 0;
};

class FuzzKeys : public KeyReader {
 public:
  FuzzKeys(const std::uint8_t* data, std::size_t size, FuzzFields& fields)
      : data_(data), size_(size), fields_(fields) {}
  format::Result<int> Next() override {
    if (at_ >= size_) return format::ErrorCode::kCallerGone;
    const int b = data_[at_++];
    return b >= 0xF0 && b <= 0xF9 ? -(b - 0xEF) : b;
  }
  format::Result<int> NextWithin() override {
    if (at_ < size_ && data_[at_] == 0xFA) {
      ++at_;
      ++fields_.changes;
      return kNoKeyYet;
    }
    return Next();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  FuzzFields& fields_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FakeTerminal terminal(80, 24);
  TerminalOutput out(terminal, TerminalInfo{80, 24, true});
  FormSettings s;
  const std::uint8_t mode = data[0];
  s.confirm = (mode & 1) != 0;
  s.bell = (mode & 2) != 0;
  s.delimiters = (mode & 4) != 0;
  s.fkey = (mode & 8) != 0;
  s.format.date.format = static_cast<DateFormat>((mode >> 4) % kDateFormatCount);
  s.format.date.century = (mode & 0x80) != 0;
  s.update_bell = static_cast<UpdateBell>(size % 3);

  static GetPool pool;  // large: kept out of the fuzzer's stack
  ReleaseGets(pool);
  const struct {
    Datum value;
    std::string_view picture;
  } kFields[] = {
      {Datum::Text("abc def"), "@!K XXX-999N"},
      {Datum::Text("name"), "@R (AAA) 99"},
      {Datum::Number(42.5), "9,999.99"},
      {Datum::Date(2451545), ""},
      {Datum::Logical(true), "Y"},
      {Datum::Text("s"), ""},
  };
  int row = 0;
  for (const auto& f : kFields) {
    const Picture picture = Picture::Parse(f.picture);
    const Datum low = Datum::Number(-100), high = Datum::Number(1000);
    const bool range = f.value.type == 'N';
    Check(AddGet(pool, 2248, out, s, row++, 5, 0, f.value, picture, f.picture,
                 range ? &low : nullptr, range ? &high : nullptr, 0)
              .ok());
  }
  for (int field : {0, 2, 3, 4}) {
    GetEntry& e = pool.entries[static_cast<std::size_t>(field)];
    e.area = 1;
    e.field = field;
  }
  FuzzFields fields;
  FuzzKeys keys(data + 1, size - 1, fields);
  auto outcome = RunRead(pool, out, keys, s, 0, -1, &fields);
  (void)outcome;
  for (int i = 0; i < pool.count; ++i) {
    const GetEntry& e = pool.entries[static_cast<std::size_t>(i)];
    if (e.type != 'M') Check(e.text.size() == e.mask.size());
  }
  Check(out.row() >= 0 && out.row() < 24 && out.col() >= 0 && out.col() < 80);
  Check(out.row() == terminal.row() && out.col() == terminal.col());
  return 0;
}
