#include "runtime/data/text_import_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/test_dos.h"

namespace runtime::data {
namespace {

std::vector<FieldInfo> Layout(std::initializer_list<FieldSpec> specs) {
  std::vector<FieldInfo> out;
  std::uint16_t offset = 1;
  for (const FieldSpec& s : specs) {
    out.push_back({s.name, s.type, s.length, s.decimals, offset});
    offset = static_cast<std::uint16_t>(offset + s.length);
  }
  return out;
}

int RecordLength(const std::vector<FieldInfo>& fields) {
  return fields.back().offset + fields.back().length;
}

class TextImportTest : public ::testing::Test {
 protected:
  void Open(std::string_view text) {
    auto h = dos_.Create("C:\\IN.TXT");
    ASSERT_TRUE(h.ok());
    auto n =
        dos_.Write(*h, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(n.ok());
    ASSERT_TRUE(cursor_.Start(dos_, *h).ok());
  }
  // Every record of the text, as APPEND FROM would take them.
  std::vector<std::string> Records(std::string_view text, const TextFormat& f,
                                   const std::vector<FieldInfo>& fields) {
    Open(text);
    std::vector<std::string> out;
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(RecordLength(fields)));
    while (!cursor_.at_end() && out.size() < 100) {
      ImportLine(cursor_, f, fields, rec);
      out.emplace_back(rec.begin(), rec.end());
      EXPECT_TRUE(cursor_.NextLine().ok());
    }
    return out;
  }
  platform::MemoryDos dos_;
  TextCursor cursor_;
};

const std::vector<FieldInfo> kPeople =
    Layout({{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}});

TEST_F(TextImportTest, LineEndsAndTheEndOfTheText) {
  const struct {
    std::string_view text;
    std::size_t lines;
  } kCases[] = {
      {"", 0},      // empty: no record (not one blank record)
      {"\x1A", 0},  // starts with the end byte: none either
      {"a", 1},     // last line without a line end counts
      {"a\r\n", 1},
      {"a\r\nb\nc\rd\n\re", 5},  // CR LF, LF, CR, LF CR are one line end each
      {"a\r\n\r\nb", 3},         // an empty line between
      {"a\r\nb\x1A"
       "c\r\n",
       2},  // 0x1A ends the text
      {"a\n\n\n", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(Records(c.text, TextFormat::Sdf(), Layout({{"A", 'C', 1, 0}})).size(), c.lines);
  }
}

TEST_F(TextImportTest, DelimitedItems) {
  const struct {
    std::string_view line;
    std::string_view want;  // the record
  } kCases[] = {
      {"\"Smith\",42,19600101,T", " Smith      4219600101T"},
      {"Smith,42", " Smith      42        F"},               // fields after the line end: empty
      {"\"Smith\",,19600101,y", " Smith       019600101T"},  // empty middle item
      {",42", "            42        F"},                    // a comma right away: empty text
      {"  \"a,b\" junk ,  7  ,19600101,no", " a,b         719600101F"},
      {"\"Smith", " Smith       0        F"},  // unclosed: to the line end
      {"Averyveryverylongname,1,2", " Averyveryv  1        F"},
      {"x,12345,1960,t", " x         ***        T"},  // 3-digit field; short date empty
      {"x,abc,,", " x           0        F"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.line));
    const auto recs = Records(c.line, TextFormat::Delimited(), kPeople);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], c.want);
  }
}

TEST_F(TextImportTest, BlankSdfAndOtherDelimiters) {
  EXPECT_EQ(Records("Smith 42  19600101 Y", TextFormat::DelimitedWithBlank(), kPeople),
            std::vector<std::string>{" Smith      4219600101T"});
  EXPECT_EQ(Records("Smith      4219600101T\r\nJo", TextFormat::Sdf(), kPeople),
            (std::vector<std::string>{" Smith      4219600101T", " Jo          0        F"}));
  EXPECT_EQ(Records("'Sm,ith',5", TextFormat::DelimitedWith("'"), kPeople),
            std::vector<std::string>{" Sm,ith      5        F"});
  // No delimiter (WITH ""): a quote is text like any other.
  EXPECT_EQ(Records("\"Sm\",5", TextFormat::DelimitedWith(""), kPeople),
            std::vector<std::string>{" \"Sm\"        5        F"});
}

TEST_F(TextImportTest, SpreadsheetCsv) {
  const auto fields = Layout({{"ITEM", 'C', 12, 0}, {"PRICE", 'N', 7, 2}, {"QTY", 'N', 4, 0}});
  const std::string text =
      "\"Widget, large\",12.5,3\r\n"
      "Bolt,0.25,100\n"
      "\"Nut\",\"1.5\",7\r\n";
  // A quoted number is no number: the text up to the comma does not convert.
  EXPECT_EQ(Records(text, TextFormat::Delimited(), fields),
            (std::vector<std::string>{" Widget, larg  12.50   3", " Bolt           0.25 100",
                                      " Nut            0.00   7"}));
}

TEST_F(TextImportTest, RewindGoToAndBadBytes) {
  const auto fields = Layout({{"A", 'C', 3, 0}});
  Open("one\r\ntwo\r\nthree");
  ASSERT_TRUE(cursor_.GoTo(3).ok());
  std::vector<std::uint8_t> rec(4);
  ImportLine(cursor_, TextFormat::Sdf(), fields, rec);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), " thr");
  ASSERT_TRUE(cursor_.GoTo(9).ok());
  EXPECT_TRUE(cursor_.at_end());
  ASSERT_TRUE(cursor_.Rewind().ok());
  ImportLine(cursor_, TextFormat::Sdf(), fields, rec);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), " one");
  // NUL ends a text field; a line longer than the buffer is passed whole.
  std::string text("a\0b\r\n", 5);
  text += std::string(3 * kTextBufferSize, 'x') + "\nlast";
  const auto recs = Records(text, TextFormat::Delimited(), fields);
  EXPECT_EQ(recs, (std::vector<std::string>{" a  ", " xxx", " las"}));
}

TEST_F(TextImportTest, ReadErrorEndsTheText) {
  platform::MemoryDos mem;
  testing::CountingDos dos(mem);
  auto h = dos.Create("C:\\IN.TXT", 0);
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(dos.Write(*h, std::span(reinterpret_cast<const std::uint8_t*>("a\r\nb"), 4)).ok());
  TextCursor c;
  ASSERT_TRUE(c.Start(dos, *h).ok());
  dos.FailRead(1);
  EXPECT_TRUE(c.at_end());
  EXPECT_FALSE(c.status().ok());
}

}  // namespace
}  // namespace runtime::data
