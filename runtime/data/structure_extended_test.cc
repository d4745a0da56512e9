/*
 * Checks the structure-extended code against an in-memory DOS. One test compares the encoded bytes
 * with the documented layout; the others build tables from literal 18-byte rows and check the
 * specs or error numbers that ReadStructureExtended returns. Expected offsets and lengths are
 * mostly written as plain numbers, so a changed layout constant fails here instead of moving the
 * expectation with it.
 */
#include "runtime/data/structure_extended.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/bytes.h"
#include "platform/dos/memory_dos.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/test_util.h"
#include "runtime/data/transfer_format.h"

namespace runtime::data {
namespace {

// A fixed date keeps the header bytes predictable.
constexpr DbfDate kToday{2026, 12, 22};

// Holds the in-memory DOS that the tables are created in. Tables returned by Make work on its
// files, so they must not outlive the fixture.
class StructureTest : public ::testing::Test {
 protected:
  // A structure-extended table with one record per row of `rows` (18-byte
  // records without the final end byte).
  DbfTable Make(const std::vector<std::string>& rows) {
    // Tests that loop call Make several times with this same name and count on Create starting
    // from an empty file. EXPECT is used because gtest's ASSERT macros cannot appear in a function
    // that returns a value.
    auto h = dos_.Create("C:\\S.DBF");
    EXPECT_TRUE(h.ok());
    // No fields gives a valid table with no records, the form CREATE writes; the rows are then
    // appended through DbfTable.
    EXPECT_TRUE(WriteStructureExtended(dos_, *h, {}, kToday).ok());
    auto t = DbfTable::Open(dos_, *h);
    EXPECT_TRUE(t.ok());
    std::vector<std::uint8_t> rec(kStructureRecordLength);
    for (const std::string& row : rows) {
      EXPECT_TRUE(t->AppendBlank(rec).ok());
      // A row longer than 18 characters would overrun `rec`, so the literals must keep the exact
      // width.
      std::copy(row.begin(), row.end(), rec.begin());
      // Record numbers start at 1, so record_count() is the record just appended.
      EXPECT_TRUE(t->WriteRecord(t->record_count(), rec).ok());
    }
    return std::move(*t);
  }
  platform::MemoryDos dos_;
};

TEST_F(StructureTest, LayoutByteByByte) {
  const std::vector<FieldInfo> fields = {
      {"NAME", 'C', 20, 0, 1}, {"AMOUNT", 'N', 10, 2, 21}, {"NOTES", 'M', 10, 0, 31}};
  std::vector<std::uint8_t> out(StructureExtendedSize(fields.size()));
  // 161 + 54 + 1 = 216 bytes.
  ASSERT_EQ(out.size(), 161u + 3 * 18 + 1);
  EncodeStructureExtended(fields, kToday, out);
  EXPECT_EQ(out[0], 0x03);
  EXPECT_EQ(out[1], 126);  // 2026 - 1900
  EXPECT_EQ(out[2], 12);
  EXPECT_EQ(out[3], 22);
  EXPECT_EQ(format::LoadU32(std::span(out).subspan<4, 4>()), 3u);
  EXPECT_EQ(format::LoadU16(std::span(out).subspan<8, 2>()), 161);
  EXPECT_EQ(format::LoadU16(std::span(out).subspan<10, 2>()), 18);
  for (std::size_t i = 12; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;
  const char* kNames[] = {"FIELD_NAME", "FIELD_TYPE", "FIELD_LEN", "FIELD_DEC"};
  const char kTypes[] = {'C', 'C', 'N', 'N'};
  const int kLens[] = {10, 1, 3, 3};
  for (std::size_t d = 0; d < 4; ++d) {
    const auto desc = std::span(out).subspan(32 + 32 * d, 32);
    std::string name(kNames[d]);
    // Names fill 11 bytes padded with zeros, so "FIELD_LEN" is followed by two of them.
    name.resize(11, '\0');
    EXPECT_EQ(std::string(desc.begin(), desc.begin() + 11), name);
    EXPECT_EQ(desc[11], kTypes[d]);
    EXPECT_EQ(desc[16], kLens[d]);
    // Apart from the length at byte 16, everything after the type letter must be zero.
    for (std::size_t i = 12; i < 32; ++i) {
      if (i != 16) {
        EXPECT_EQ(desc[i], 0) << d << " " << i;
      }
    }
  }
  EXPECT_EQ(out[160], 0x0D);
  const std::string records(out.begin() + 161, out.end());
  EXPECT_EQ(records,
            " NAME      C 20  0"
            " AMOUNT    N 10  2"
            " NOTES     M 10  0"
            "\x1A");
}

TEST_F(StructureTest, ReadBackWhatWasWritten) {
  // Covers a lower-case name and type, a name with a blank inside, and blank decimals.
  DbfTable t = Make({" name      c 20  0", " AMOUNT    N 10  2", " LONG NAME D  8   "});
  auto specs = ReadStructureExtended(t);
  ASSERT_TRUE(specs.ok()) << specs.status().number();
  ASSERT_EQ(specs->size(), 3u);
  EXPECT_EQ((*specs)[0].name, "NAME");
  EXPECT_EQ((*specs)[0].type, 'C');
  EXPECT_EQ((*specs)[0].length, 20);
  EXPECT_EQ((*specs)[1].decimals, 2);
  EXPECT_EQ((*specs)[2].name, "LONG");  // cut at the first blank
  EXPECT_EQ((*specs)[2].decimals, 0);   // blank decimals read as 0
}

TEST_F(StructureTest, CreateFromErrors) {
  // In each row the name takes columns 1 to 10, the type 11, the length 12 to 14 and the decimals
  // 15 to 17. So "N  5256" is length 5 with 256 decimals. A `want` of 0 means success.
  const struct {
    std::vector<std::string> rows;
    int want;
  } kCases[] = {
      {{" A         C  0  0"}, 33},  // length 0
      {{"           C  5  0"}, 33},  // empty name
      {{" A         C256  0"}, 33},  // above 255: refused, not cut to 0
      {{" A         C-10  0"}, 33},
      {{" A         N  5256"}, 33},
      {{" A         C2.5  0"}, 33},
      {{}, 33},  // describes nothing
      {{" A         C255  0", " B         C255  0"}, 0},
  };
  for (const auto& c : kCases) {
    // The case without records has no first row to show.
    SCOPED_TRACE(c.rows.empty() ? "" : c.rows[0]);
    DbfTable t = Make(c.rows);
    auto specs = ReadStructureExtended(t);
    EXPECT_EQ(specs.status().number(), c.want);
  }
}

TEST_F(StructureTest, RecordLengthLimit) {
  // Lengths adding up to 3999 (record length 4000) pass; 4000 is 137.
  for (int last : {174, 175}) {
    std::vector<std::string> rows;
    // Two-digit numbers from 10 to 24 keep each row at 18 characters. The 15 fields take 15 * 255
    // = 3825 bytes; 174 more and the flag byte make 4000, and 175 makes 4001.
    for (int i = 0; i < 15; ++i) rows.push_back(" F" + std::to_string(10 + i) + "       C255  0");
    // 18 characters and the terminating zero.
    char row[19];
    std::snprintf(row, sizeof row, " LAST      C%3d  0", last);
    rows.emplace_back(row);
    DbfTable t = Make(rows);
    auto specs = ReadStructureExtended(t);
    EXPECT_EQ(specs.status().number(), last == 174 ? 0 : 137) << last;
  }
}

TEST_F(StructureTest, NotAStructureTable) {
  // FIELD_LEN has type C instead of N. Field count and record length still match, so only the type
  // check can refuse this table.
  const FieldSpec kOther[] = {{"FIELD_NAME", 'C', 10, 0},
                              {"FIELD_TYPE", 'C', 1, 0},
                              {"FIELD_LEN", 'C', 3, 0},
                              {"FIELD_DEC", 'N', 3, 0}};
  auto h = dos_.Create("C:\\O.DBF");
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(DbfTable::Create(dos_, *h, kOther, kToday).ok());
  auto t = DbfTable::Open(dos_, *h);
  ASSERT_TRUE(t.ok());
  std::vector<std::uint8_t> rec(18);
  // With no record the table would be refused for being empty, before its types were looked at.
  ASSERT_TRUE(t->AppendBlank(rec).ok());
  EXPECT_EQ(ReadStructureExtended(*t).status().code(), code::kNotStructureExtended);
}

}  // namespace
}  // namespace runtime::data
