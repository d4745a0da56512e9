/*
 * Checks table files down to their bytes: the code under test writes through a handle of an
 * in-memory DOS, and the tests read the raw file back through that handle and compare it with what
 * the table object reports. Where a write has to fail or be counted, a CountingDos stands between
 * the table and the same in-memory disk, while the checks go on reading that disk directly. An
 * append leaves the count in the header alone until a flush, so the tests flush before they expect
 * a new count there. Separate tests cover field texts, DOS error numbers and file identities.
 */
#include "runtime/data/dbf_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <random>

#include "format/bytes.h"
#include "platform/dos/memory_dos.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/file_identity.h"
#include "runtime/data/test_dos.h"
#include "runtime/data/test_util.h"

namespace runtime::data {
namespace {

using testing::ReadAll;

// The deletion flag and the widths 10, 8, 8, 1 and 10 make a 38-byte record, with the fields at
// offsets 1, 11, 19, 27 and 28. Later tests write 38, and the header length 193, as plain numbers,
// so a change to this list must be carried into them. The lower-case name comes back in capitals,
// which NewTableBytes checks.
const FieldSpec kFields[] = {
    {"name", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0},
    {"OK", 'L', 1, 0},    {"NOTES", 'M', 10, 0},
};
// Differs from the date NewTable puts in the header in year, month and day, so a flush with this
// date shows in each of the header bytes 1 to 3.
constexpr DbfDate kToday{2026, 3, 9};

class DbfTest : public ::testing::Test {
 protected:
  // Returns the handle still open, because the tests use it for both the table and the raw bytes.
  // The checks are EXPECT and not ASSERT because a failed ASSERT returns without a value, which a
  // function with a result cannot do.
  int NewTable(const char* name = "C:\\T.DBF") {
    auto h = dos_.Create(name);
    EXPECT_TRUE(h.ok());
    EXPECT_TRUE(DbfTable::Create(dos_, *h, kFields, DbfDate{1990, 6, 15}).ok());
    return *h;
  }
  DbfTable OpenTable(int h) {
    auto t = DbfTable::Open(dos_, h);
    EXPECT_TRUE(t.ok()) << t.status().number();
    return std::move(*t);
  }
  platform::MemoryDos dos_;
};

TEST_F(DbfTest, NewTableBytes) {
  int h = NewTable();
  auto b = ReadAll(dos_, h);
  // 32 + 5 x 32 + 1 header bytes, the 0x1A end mark, no records.
  ASSERT_EQ(b.size(), 194u);
  EXPECT_EQ(b[0], 0x83);  // a memo field
  EXPECT_EQ(b[1], 90);
  EXPECT_EQ(b[2], 6);
  EXPECT_EQ(b[3], 15);
  EXPECT_EQ(format::LoadU32At(b, 4), 0u);
  EXPECT_EQ(format::LoadU16At(b, 8), 193);
  EXPECT_EQ(format::LoadU16At(b, 10), 1 + 10 + 8 + 8 + 1 + 10);
  // The explicit length 11 keeps the zeros of the literal in the string; without it the string
  // would end at the first zero and the padding would go unchecked.
  EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 43), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  // The second descriptor starts at 32 + 32 = 64; its bytes 16 and 17 hold the length 8 and the 2
  // decimals of AMOUNT.
  EXPECT_EQ(b[64 + 16], 8);
  EXPECT_EQ(b[64 + 17], 2);
  EXPECT_EQ(b[192], 0x0D);
  EXPECT_EQ(b[193], 0x1A);
  DbfTable t = OpenTable(h);
  ASSERT_EQ(t.field_count(), 5);
  EXPECT_EQ(t.field(0).name, "NAME");
  // Offsets count from the deletion flag at byte 0, so the second field is at 1 + 10 = 11 and the
  // fifth at 1 + 10 + 8 + 8 + 1 = 28.
  EXPECT_EQ(t.field(1).offset, 11);
  EXPECT_EQ(t.field(4).offset, 28);
  EXPECT_TRUE(t.has_memo());
  EXPECT_EQ(t.FindField("amount"), 1);
  // The lookup ignores case but takes whole names only: a name that is one letter short finds
  // nothing.
  EXPECT_EQ(t.FindField("AMOUN"), -1);
  EXPECT_EQ(t.header().last_update, (DbfDate{1990, 6, 15}));

  // Without an M field the first header byte is 0x03 in place of 0x83.
  const FieldSpec plain[] = {{"A", 'C', 3, 0}};
  auto h2 = dos_.Create("C:\\P.DBF");
  ASSERT_TRUE(DbfTable::Create(dos_, *h2, plain, kToday).ok());
  auto p = ReadAll(dos_, *h2);
  EXPECT_EQ(p[0], 0x03);
  EXPECT_EQ(p[1], 126);  // 2026 - 1900: one byte that LUPDATE() and other programs agree on
}

TEST_F(DbfTest, CreateRefusesBadStructures) {
  std::vector<FieldSpec> too_long(2, FieldSpec{"F", 'C', 200, 0});
  too_long.push_back({"G", 'C', 255, 0});
  too_long.push_back({"H", 'C', 255, 0});
  too_long.push_back({"I", 'C', 255, 0});
  too_long.push_back({"J", 'C', 255, 0});
  too_long.push_back({"K", 'C', 255, 0});
  too_long.push_back({"L", 'C', 255, 0});
  too_long.push_back({"M", 'C', 255, 0});
  too_long.push_back({"N", 'C', 255, 0});
  too_long.push_back({"O", 'C', 255, 0});
  too_long.push_back({"P", 'C', 255, 0});
  too_long.push_back({"Q", 'C', 255, 0});
  too_long.push_back({"R", 'C', 255, 0});
  too_long.push_back({"S", 'C', 255, 0});
  too_long.push_back({"T", 'C', 255, 0});
  too_long.push_back({"U", 'C', 74, 0});  // 1 + 400 + 14 x 255 + 74 = 4045
  // Sixteen fields that reach the longest accepted record exactly; the deletion flag counts
  // towards the 4000 bytes.
  std::vector<FieldSpec> at_limit = {{"A", 'C', 255, 0}};
  for (int i = 0; i < 14; ++i) at_limit.push_back({"F" + std::to_string(i), 'C', 255, 0});
  at_limit.push_back({"Z", 'C', 174, 0});  // 1 + 15 x 255 + 174 = 4000
  std::vector<FieldSpec> over_limit = at_limit;
  // One byte more in the last field is the whole difference from the accepted structure, so the
  // two cases pin the limit from both sides.
  over_limit.back().length = 175;  // 4001
  // The repeated name F in the 128-field case is accepted, so Create does not refuse duplicate
  // names. The same list with one more field is refused for its count alone.
  const struct {
    const char* what;
    std::vector<FieldSpec> fields;
    format::ErrorCode want;
  } kCases[] = {
      {"no fields", {}, code::kInvalidHeader},
      {"129 fields", std::vector<FieldSpec>(129, FieldSpec{"F", 'C', 1, 0}), code::kInvalidHeader},
      {"128 fields", std::vector<FieldSpec>(128, FieldSpec{"F", 'C', 1, 0}),
       format::ErrorCode::kOk},
      {"type X", {{"F", 'X', 1, 0}}, code::kInvalidElementType},
      {"record length 4000", at_limit, format::ErrorCode::kOk},
      {"record length 4001", over_limit, code::kRecordTooLong},
      {"record length 4045", too_long, code::kRecordTooLong},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto h = dos_.Create("C:\\X.DBF");
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(DbfTable::Create(dos_, *h, c.fields, kToday).code(), c.want);
    // The next case creates the same file name again, so the handle is closed first.
    dos_.Close(*h);
  }
}

TEST_F(DbfTest, AppendWriteFlushAndZap) {
  int h = NewTable();
  DbfTable t = OpenTable(h);
  // Exactly one record long, with no spare byte for the end mark; the roomy buffer below is the
  // other case AppendBlank has to handle.
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(t.record_length()));
  ASSERT_TRUE(t.AppendBlank(rec).ok());
  // A buffer with a byte to spare past the record is written from itself,
  // whatever it held: the same blank record and end byte.
  std::vector<std::uint8_t> roomy(rec.size() + 1, 'x');
  ASSERT_TRUE(t.AppendBlank(roomy).ok());
  // The last byte is left out because it is the spare one past the 38 bytes of the record.
  EXPECT_EQ(std::string(roomy.begin(), roomy.end() - 1), std::string(38, ' '));
  EXPECT_EQ(t.record_count(), 2u);
  auto b = ReadAll(dos_, h);
  // header + 2 x record length + 1, ending with 0x1A; the header count
  // follows at the flush.
  ASSERT_EQ(b.size(), 193u + 2 * 38 + 1);
  EXPECT_EQ(std::string(b.begin() + 193, b.end() - 1), std::string(2 * 38, ' '));
  EXPECT_EQ(b.back(), 0x1A);
  // The object already counts two records while the header on disk still says 0, which is why the
  // header must be dirty here.
  EXPECT_EQ(format::LoadU32At(b, 4), 0u);
  EXPECT_TRUE(t.header_dirty());
  ASSERT_TRUE(t.FlushHeader(kToday).ok());
  b = ReadAll(dos_, h);
  EXPECT_EQ(format::LoadU32At(b, 4), 2u);
  EXPECT_EQ(b[1], 126);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 9);

  // The text ends at its zero byte, so xyz is dropped and blanks fill the field to its width of
  // 10.
  PutCharField(rec, t.field(0), std::string_view("Smith\0xyz", 9));
  PutNumericText(rec, t.field(1), "42.50");
  PutDateField(rec, t.field(2), "19600101");
  PutLogicalField(rec, t.field(3), true);
  PutMemoBlock(rec, t.field(4), 0);
  rec[0] = kDeletedFlag;
  // Record numbers start at 1, so this overwrites the second and last record and leaves the count
  // at 2.
  ASSERT_TRUE(t.WriteRecord(2, rec).ok());
  std::vector<std::uint8_t> back(rec.size());
  ASSERT_TRUE(t.ReadRecord(2, back).ok());
  // The eight blanks after Smith are five that pad the name to 10 and three that push 42.50 to the
  // right end of its 8 bytes. The memo field stays blank because block 0 means no text.
  EXPECT_EQ(std::string(back.begin(), back.end()), "*Smith        42.5019600101T          ");
  EXPECT_EQ(ReadNumber(FieldBytes(back, t.field(1))), 42.5);
  EXPECT_TRUE(ReadLogical(FieldBytes(back, t.field(3))));
  EXPECT_EQ(ReadMemoBlock(FieldBytes(back, t.field(4))), 0u);
  EXPECT_EQ(t.ReadRecord(3, back).code(), code::kShortRead);
  // The size of the buffer sets how many records are read: 2 x 38 bytes ask for records 1 and 2,
  // and the second one starts at byte 38.
  std::vector<std::uint8_t> both(2 * rec.size());
  ASSERT_TRUE(t.ReadRecords(1, both).ok());
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), both.begin() + 38));
  EXPECT_EQ(t.ReadRecords(2, both).code(), code::kShortRead);  // record 3 is beyond the count

  // The count on disk was 2 after the flush. It must be 0 after this call alone, since no
  // FlushHeader follows.
  ASSERT_TRUE(t.Zap(kToday).ok());
  b = ReadAll(dos_, h);
  ASSERT_EQ(b.size(), 194u);  // header length + 1
  EXPECT_EQ(b.back(), 0x1A);
  EXPECT_EQ(format::LoadU32At(b, 4), 0u);

  t.set_read_only(true);
  EXPECT_EQ(t.AppendBlank(rec).code(), code::kWriteRefused);
}

TEST(DbfFields, WritingAndReadingFieldText) {
  // Both fields start at offset 1 and share the buffer, so each check must read its field before
  // the other one is written.
  FieldInfo n{"N", 'N', 6, 2, 1};
  FieldInfo m{"M", 'M', 10, 0, 1};
  std::vector<std::uint8_t> rec(12, 'x');
  PutNumericText(rec, n, "1234.567");  // does not fit: asterisks
  EXPECT_EQ(std::string(FieldBytes(rec, n)), "******");
  // A field full of asterisks reads as the largest double, so a number that did not fit is not
  // taken for 0.
  EXPECT_EQ(ReadNumber(FieldBytes(rec, n)), std::numeric_limits<double>::max());
  PutMemoBlock(rec, m, 17);
  EXPECT_EQ(std::string(FieldBytes(rec, m)), "        17");
  EXPECT_EQ(ReadMemoBlock(FieldBytes(rec, m)), 17u);
  PutMemoBlock(rec, m, 0);
  EXPECT_EQ(std::string(FieldBytes(rec, m)), "          ");  // blanks, never the digit 0

  // The reader takes the leading part that forms a plain number and ignores the rest: 1e5 stops at
  // the e and gives 1, and 1.2.3 stops at its second point and gives 1.2. Text without a digit
  // gives 0, except for asterisks.
  const struct {
    std::string_view text;
    double want;
  } kNumbers[] = {
      {"      ", 0}, {"  12.50", 12.5}, {"  -3", -3},   {"***", std::numeric_limits<double>::max()},
      {"abc", 0},    {" 1.5x", 1.5},    {"  .5", 0.5},  {" -", 0},
      {"1e5", 1},    {"", 0},           {"1.2.3", 1.2}, {" .", 0},
      {"  5.", 5},   {"+7", 7}};
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ReadNumber(c.text), c.want);
  }
  for (auto [text, want] : {std::pair{"T", true},
                            {"t", true},
                            {"Y", true},
                            {"y", true},
                            {"F", false},
                            {"N", false},
                            {" ", false},
                            {"?", false}}) {
    EXPECT_EQ(ReadLogical(text), want) << text;
  }
}

// Field texts of up to 15 digits are read by a quick path: it must give
// the very double the full conversion gives, for every length, point place
// and sign; longer texts take the full conversion.
TEST(DbfFields, NumberTextsReadAsTheFullConversionReadsThem) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(20261222);
  for (int n = 0; n < 50000; ++n) {
    // Gives 1 to 19 digits, so texts fall on both sides of the 15-digit border between the two
    // paths.
    const int digits = 1 + static_cast<int>(random() % 19);
    // Gives -1 up to the digit count. Both ends mean no point, because the loop below never
    // reaches them: with 3 digits the values 0, 1 and 2 place a point and -1 and 3 do not. A 0
    // puts the point before the first digit.
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;
    std::string text = random() % 3 == 0 ? "  -" : " ";
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    std::string_view body(text);
    // from_chars does not skip blanks, so they are removed here together with the sign, which is
    // put back after the conversion.
    body.remove_prefix(body.find_first_not_of(" -"));
    double want = 0;
    std::from_chars(body.data(), body.data() + body.size(), want, std::chars_format::fixed);
    // Negating a zero gives -0.0, so a text such as -0.00 must read as negative zero too.
    if (text.find('-') != std::string::npos) want = -want;
    SCOPED_TRACE(text);
    // Comparing bits is stricter than ==, which treats 0.0 and -0.0 as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ReadNumber(text)), std::bit_cast<std::uint64_t>(want));
  }
}

// Bad headers and descriptors: each byte changed at a named offset gives
// its code, never a crash.
TEST_F(DbfTest, DamagedHeadersGiveTheirCodes) {
  int h = NewTable();
  const auto good = ReadAll(dos_, h);
  // Lengths are given as two bytes, low byte first: {0x41, 0x10} is 4161 = 32 + 129 x 32 + 1, one
  // field too many, and 33 leaves room for no descriptor at all. A record length of 20 is shorter
  // than the 38 bytes the five fields need.
  const struct {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    std::size_t cut = 0;  // when not 0, the file is cut to this length
    format::ErrorCode want;
  } kCases[] = {
      {"header length 33: no field", kDbfHeaderLengthAt, {33, 0}, 0, code::kInvalidHeader},
      {"header length 32", kDbfHeaderLengthAt, {32, 0}, 0, code::kInvalidHeader},
      {"129 fields", kDbfHeaderLengthAt, {0x41, 0x10}, 0, code::kInvalidHeader},
      {"record length 1", kDbfRecordLengthAt, {1, 0}, 0, code::kInvalidHeader},
      {"fields past the record", kDbfRecordLengthAt, {20, 0}, 0, code::kInvalidHeader},
      {"field type X", 32 + kFieldTypeAt, {'X'}, 0, code::kInvalidElementType},
      {"descriptors cut short", 0, {0x83}, 100, code::kShortRead},
      {"header cut short", 0, {0x83}, 20, code::kShortRead},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so no damage carries over from the case before.
    auto bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
    // The two cut cases write 0x83 over the same value, so the cut is their only damage: 100 bytes
    // end inside the third descriptor, 20 inside the fixed first 32 bytes.
    if (c.cut) bad.resize(c.cut);
    ASSERT_TRUE(testing::WriteAll(dos_, h, bad));
    auto t = DbfTable::Open(dos_, h);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.status().code(), c.want);
  }
  // A descriptor with an empty name is the pseudo-field "(EOF)" of type U.
  auto eof = good;
  // The fifth descriptor starts at 32 + 4 x 32 = 160, which is also 32 x 5; a zero there empties
  // the name of the memo field.
  eof[32 * 5] = 0;
  ASSERT_TRUE(testing::WriteAll(dos_, h, eof));
  auto t = DbfTable::Open(dos_, h);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->field(4).name, "(EOF)");
  EXPECT_EQ(t->field(4).type, 'U');
  // The pseudo-field keeps its place in the field list, but a lookup by its name must not find it.
  EXPECT_EQ(t->FindField("(EOF)"), -1);
}

// A failed record write and a short append leave the other records and the
// header as they were; the file still opens with the right count.
TEST_F(DbfTest, FailedWritesLeaveTheFileOpenable) {
  // The table writes through this wrapper, while ReadAll and the reopening below go straight to
  // the disk beneath it.
  testing::CountingDos faulty(dos_);
  int h = NewTable();
  auto t = DbfTable::Open(faulty, h);
  ASSERT_TRUE(t.ok());
  std::vector<std::uint8_t> rec(38);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->AppendBlank(rec).ok());
  ASSERT_TRUE(t->FlushHeader(kToday).ok());
  const auto before = ReadAll(dos_, h);

  PutCharField(rec, t->field(0), "CHANGED");
  faulty.FailWrite(1);
  EXPECT_EQ(t->WriteRecord(2, rec).code(), MapDosError(platform::DosError::kDiskFull));
  EXPECT_EQ(ReadAll(dos_, h), before);

  faulty.FailWrite(1, 10);  // ten bytes of the new record reach the disk
  EXPECT_EQ(t->AppendBlank(rec).code(), code::kShortWrite);
  // The count may grow only after the whole record is written; counting the torn record would let
  // the next flush name it in the header.
  EXPECT_EQ(t->record_count(), 3u);
  ASSERT_TRUE(t->FlushHeader(kToday).ok());
  auto reopened = DbfTable::Open(dos_, h);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened->record_count(), 3u);
  auto after = ReadAll(dos_, h);
  // Only the first 193 + 3 x 38 = 307 bytes are compared, because the torn append began at byte
  // 307, where the old end mark stood.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 193 + 3 * 38, after.begin()));
}

// An APPEND BLANK, the REPLACE that fills the record and the header update
// cut after any write: the table opens, its count names only records that
// are whole in the file, and the records before are untouched.
TEST_F(DbfTest, EveryWritePrefixOfAnAppendLeavesAnOpenableTable) {
  testing::CountingDos faulty(dos_);
  // The sequence makes three writes: the blank record, the filled record and the header. Cuts 1 to
  // 3 break one of them each, and cut 4 lets the sequence run to its end.
  for (int cut = 1; cut <= 4; ++cut) {
    SCOPED_TRACE(cut);
    dos_.Delete("C:\\T.DBF");
    int h = NewTable();
    auto t = DbfTable::Open(faulty, h);
    ASSERT_TRUE(t.ok());
    std::vector<std::uint8_t> rec(38);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(t->AppendBlank(rec).ok());
    ASSERT_TRUE(t->FlushHeader(kToday).ok());
    const auto before = ReadAll(dos_, h);
    // Set only after the two first records are flushed, so the count of writes starts with the
    // append under test.
    faulty.FailWrite(cut, 5);  // five bytes of the cut write reach the disk
    format::Status s = t->AppendBlank(rec);
    if (s.ok()) {
      PutCharField(rec, t->field(0), "NEW");
      s = t->WriteRecord(3, rec);
    }
    if (s.ok()) s = t->FlushHeader(kToday);
    // Disarms the wrapper: in the last round the fourth write never came, and the pending failure
    // would otherwise hit the next use.
    faulty.FailWrite(0);
    EXPECT_EQ(s.ok(), cut == 4);
    auto reopened = DbfTable::Open(dos_, h);
    ASSERT_TRUE(reopened.ok());
    auto after = ReadAll(dos_, h);
    const std::uint32_t count = reopened->record_count();
    // A cut in the header write itself (the third) may leave either count;
    // both name whole records.
    if (cut == 3) {
      EXPECT_TRUE(count == 2u || count == 3u) << count;
    } else {
      // After cut 2 the third record is already in the file, but the header was not flushed, so
      // the count is still 2.
      EXPECT_EQ(count, cut == 4 ? 3u : 2u);
    }
    EXPECT_GE(after.size(), 193u + count * 38u);
    // The first 32 bytes hold the date and the count, which may rightly change; the descriptors
    // and the two old records after them may not.
    EXPECT_TRUE(std::equal(before.begin() + 32, before.begin() + 193 + 2 * 38, after.begin() + 32));
    dos_.Close(h);
  }
}

// The header is rewritten only when the count changed or the date differs.
TEST_F(DbfTest, HeaderWriteIsSkippedWhenNothingInItChanged) {
  testing::CountingDos counting(dos_);
  int h = NewTable();
  auto t = DbfTable::Open(counting, h);
  ASSERT_TRUE(t.ok());
  std::vector<std::uint8_t> rec(38);
  ASSERT_TRUE(t->AppendBlank(rec).ok());
  ASSERT_TRUE(t->FlushHeader(kToday).ok());
  int writes = counting.writes();
  ASSERT_TRUE(t->WriteRecord(1, rec).ok());
  ASSERT_TRUE(t->FlushHeader(kToday).ok());
  // Count and date are the same as at the last flush, so the second FlushHeader writes nothing.
  EXPECT_EQ(counting.writes(), writes + 1);  // the record alone
  writes = counting.writes();
  ASSERT_TRUE(t->WriteRecord(1, rec).ok());
  ASSERT_TRUE(t->FlushHeader(DbfDate{2026, 3, 10}).ok());  // a new day
  // One write for the record and one for the header, whose date has changed.
  EXPECT_EQ(counting.writes(), writes + 2);
  EXPECT_EQ(ReadAll(dos_, h)[3], 10);
  writes = counting.writes();
  // A later date alone does not cause a write; a record must have been written since the last
  // flush.
  ASSERT_TRUE(t->FlushHeader(DbfDate{2026, 3, 11}).ok());  // nothing written since
  EXPECT_EQ(counting.writes(), writes);
}

TEST_F(DbfTest, OpenMarksKeepTheFileStamp) {
  int h = NewTable();
  const platform::DosStamp old{0x1234, 0x5678};
  // Set after the table is created, because the check below needs a stamp known to come from
  // before the marks are written.
  ASSERT_EQ(dos_.SetStamp(h, old), platform::DosError::kOk);
  DbfTable t = OpenTable(h);
  ASSERT_TRUE(t.WriteMarks(7, 4321).ok());
  auto b = ReadAll(dos_, h);
  // The two marks are 16-bit numbers at header offsets 12 and 30.
  EXPECT_EQ(format::LoadU16At(b, 12), 7);
  EXPECT_EQ(format::LoadU16At(b, 30), 4321);
  auto st = dos_.GetStamp(h);
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(*st, old);
  // The header update leaves the marks in place.
  std::vector<std::uint8_t> rec(38);
  ASSERT_TRUE(t.AppendBlank(rec).ok());
  ASSERT_TRUE(t.FlushHeader(kToday).ok());
  b = ReadAll(dos_, h);
  EXPECT_EQ(format::LoadU16At(b, 12), 7);
  ASSERT_TRUE(t.WriteMarks(0, 0).ok());
  b = ReadAll(dos_, h);
  EXPECT_EQ(format::LoadU16At(b, 12), 0);
  EXPECT_EQ(format::LoadU16At(b, 30), 0);
}

TEST(DosErrorMap, NumbersBecomeCodes) {
  // The result is not simply 4000 plus the DOS number: 19 gives 4020 and 32 gives 4019. The
  // numbers 14, 33 and 80 share 4000 with 0. Only 2 is trappable in this list.
  const struct {
    int dos;
    int want;
    bool trappable;
  } kCases[] = {{0, 4000, false},  {1, 4001, false},  {2, 1, true},      {3, 4003, false},
                {4, 6, false},     {5, 29, false},    {6, 4006, false},  {7, 4007, false},
                {8, 43, false},    {9, 4009, false},  {13, 4013, false}, {14, 4000, false},
                {15, 4015, false}, {18, 4018, false}, {19, 4020, false}, {20, 4021, false},
                {31, 4032, false}, {32, 4019, false}, {33, 4000, false}, {80, 4000, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dos);
    const format::Status s = MapDosError(static_cast<platform::DosError>(c.dos));
    EXPECT_EQ(s.number(), c.want);
    EXPECT_EQ(s.trappable(), c.trappable);
  }
}

TEST(FileIdentity, CrcAndStamp) {
  const std::string_view check = "123456789";
  // 0x31C3 is the usual check value of this CRC for the nine digits, so it fixes the polynomial,
  // start value and bit order together.
  EXPECT_EQ(
      Crc16Xmodem(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
      0x31C3);
  const platform::DosStamp s{0x5A21, 0x6000};
  // Paths that differ only in case name the same DOS file and must give one identity; another name
  // or another stamp must change it.
  EXPECT_EQ(ReadOnlyIdentity("c:\\data\\t.dbf", s), ReadOnlyIdentity("C:\\DATA\\T.DBF", s));
  EXPECT_NE(ReadOnlyIdentity("C:\\DATA\\T.DBF", s), ReadOnlyIdentity("C:\\DATA\\U.DBF", s));
  EXPECT_NE(ReadOnlyIdentity("C:\\DATA\\T.DBF", s),
            ReadOnlyIdentity("C:\\DATA\\T.DBF", {0x5A21, 0x6001}));
  EXPECT_EQ(OpenStamp({1990, 1, 1, 1, 0, 0, 0, 0}), 0);
  // The stamp counts tenths of a second since midnight, kept to 16 bits: 1:02:03.45 is 3723
  // seconds, or 37234 tenths with the last hundredths digit dropped. The latest time below,
  // 863999, wraps to 12031.
  EXPECT_EQ(OpenStamp({1990, 1, 1, 1, 1, 2, 3, 45}), (3723 * 10 + 4) % 65536);
  EXPECT_EQ(OpenStamp({1990, 1, 1, 1, 23, 59, 59, 99}), 863999 % 65536);
}

}  // namespace
}  // namespace runtime::data
