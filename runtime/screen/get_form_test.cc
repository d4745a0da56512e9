#include "runtime/screen/get_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/keyboard_layer.h"

namespace runtime::screen {
namespace {

// One table field (area 1, field 0) that a test changes between keys.
class OneField : public FieldWatch {
 public:
  bool MayHaveChanged(int area) override { return area == 1 && marked; }
  format::Status FieldValue(int, int, Datum& out, FixedText<kMaxValueText>& text) override {
    ++reads;
    text.clear();
    text.Append(value);
    out = Datum::Text(text.view());
    return format::Status();
  }
  bool marked = false;
  std::string value = "first";
  int reads = 0;
};

// Keys, and waits without a key: a step with `change` set is such a wait,
// in which the other line writes that value into the field.
struct Step {
  int key = 0;
  const char* change = nullptr;
};

class StepKeys : public KeyReader {
 public:
  StepKeys(std::vector<Step> steps, OneField& field) : steps_(std::move(steps)), field_(field) {}
  format::Result<int> Next() override {
    if (at_ >= steps_.size()) return format::ErrorCode::kCallerGone;
    const Step& s = steps_[at_++];
    if (s.change == nullptr) return s.key;
    field_.marked = true;
    field_.value = s.change;
    return kNoKeyYet;
  }
  format::Result<int> NextWithin() override { return Next(); }

 private:
  std::vector<Step> steps_;
  std::size_t at_ = 0;
  OneField& field_;
};

struct Form {
  FakeTerminal terminal{80, 24};
  TerminalOutput out{terminal, TerminalInfo{80, 24, true}};
  FormSettings settings;
  GetPool pool;
  OneField field;

  // A field GET of NAME (width 6) at row `row`, or a memory variable.
  void Add(int row, bool is_field, std::string_view value = "first ") {
    ASSERT_TRUE(AddGet(pool, 2248, out, settings, row, 0, 0x8100, Datum::Text(value), Picture(), "",
                       nullptr, nullptr, 0)
                    .ok());
    if (is_field) {
      GetEntry& e = pool.entries[static_cast<std::size_t>(pool.count - 1)];
      e.area = 1;
      e.field = 0;
    }
  }
  format::Result<ReadOutcome> Read(std::vector<Step> steps) {
    StepKeys keys(std::move(steps), field);
    return RunRead(pool, out, keys, settings, 0, -1, &field);
  }
  std::string Row(int row) const { return terminal.RowText(row).substr(0, 6); }
  long Bells() const {
    return std::count(terminal.stream().begin(), terminal.stream().end(), '\x07');
  }
};

// A change while the current GET waits: its edit is dropped, it shows the
// new value, and the next key starts over at its first position. The bell
// as SET UPDATE BELL says.
TEST(GetForm, FieldChangedElsewhereReplacesTheEdit) {
  const struct {
    UpdateBell bell;
    bool edit;  // "ab" typed before the change
    long bells;
  } kCases[] = {
      {UpdateBell::kOff, false, 0},      {UpdateBell::kOff, true, 0},
      {UpdateBell::kOn, false, 1},       {UpdateBell::kOn, true, 1},
      {UpdateBell::kRollback, false, 0}, {UpdateBell::kRollback, true, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.bell) * 2 + (c.edit ? 1 : 0));
    Form f;
    f.settings.bell = false;  // only the update bell rings
    f.settings.update_bell = c.bell;
    f.Add(0, true);
    std::vector<Step> steps;
    if (c.edit) steps = {{'a'}, {'b'}};
    steps.push_back({0, "second"});
    steps.push_back({'Z'});
    steps.push_back({kKeyEnter});
    auto r = f.Read(steps);
    ASSERT_TRUE(r.ok());
    const GetEntry& e = f.pool.entries[0];
    EXPECT_EQ(e.value.text, "Zecond");
    EXPECT_NE(e.flags & kGetChanged, 0);
    EXPECT_EQ(f.Row(0), "Zecond");
    EXPECT_EQ(f.Bells(), c.bells);
  }
}

// A GET that is not the current one is drawn again where it stands, and
// the cursor goes back to the current GET; an edit of it already accepted
// is dropped too. A memory variable's GET is not a field.
TEST(GetForm, OtherGetsShownAgainCursorStays) {
  Form f;
  f.Add(0, true);
  f.Add(1, false, "memory");
  auto r = f.Read({{'x'}, {kKeyEnter}, {0, "second"}, {kKeyEnter}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(f.Row(0), "second");
  EXPECT_EQ(f.Row(1), "memory");
  EXPECT_EQ(f.pool.entries[0].flags & kGetChanged, 0);  // "xirst" is gone
  EXPECT_EQ(r->read_key, ReadKeyCode(kKeyEnter));
}

// Waits with the mark set but the field as this line saw it change
// nothing: two GETs of one field, one edited, the other showing the edit;
// the edit stored (NoteStored), the next READ takes it as the field's.
TEST(GetForm, OwnEditsAreNoChangeElsewhere) {
  Form f;
  f.settings.update_bell = UpdateBell::kOn;
  f.Add(0, true);
  f.Add(1, true);
  f.field.marked = true;
  f.field.value = "first ";
  auto r = f.Read({{'x'}, {kKeyEnter}, {0, "first "}, {kKeyEnter}});
  ASSERT_TRUE(r.ok());
  EXPECT_GT(f.field.reads, 0);
  EXPECT_EQ(f.Row(0), "xirst ");
  EXPECT_EQ(f.Row(1), "xirst ");
  EXPECT_EQ(f.Bells(), 0);
  // The READ's store: the field now holds the edit.
  ASSERT_NE(f.pool.entries[0].flags & kGetChanged, 0);
  NoteStored(f.pool, 0, Datum::Text("xirst "));
  f.field.value = "xirst ";
  r = f.Read({{0, "xirst "}, {kKeyEnter}, {kKeyEnter}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(f.Bells(), 0);
}

}  // namespace
}  // namespace runtime::screen
