#include "runtime/data/text_export_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/data_errors.h"
#include "runtime/data/dbf_table.h"
#include "runtime/data/test_dos.h"
#include "runtime/data/test_util.h"

namespace runtime::data {
namespace {

// Fields laid out as an open table lays them out.
std::vector<FieldInfo> Layout(std::initializer_list<FieldSpec> specs) {
  std::vector<FieldInfo> out;
  std::uint16_t offset = 1;
  for (const FieldSpec& s : specs) {
    out.push_back({s.name, s.type, s.length, s.decimals, offset});
    offset = static_cast<std::uint16_t>(offset + s.length);
  }
  return out;
}

std::vector<std::uint8_t> Record(std::string_view bytes) { return {bytes.begin(), bytes.end()}; }

std::string Line(const TextFormat& f, const std::vector<FieldInfo>& fields, std::string_view record,
                 std::vector<int> list = {}) {
  std::vector<std::uint8_t> out(kMaxExportLine);
  const auto rec = Record(record);
  const std::size_t n = ExportLine(f, fields, list, rec, out);
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(ExportLine, SmithInEveryLayout) {
  const auto fields = Layout({{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}});
  const std::string_view rec = " Smith      4219600101";
  EXPECT_EQ(Line(TextFormat::Delimited(), fields, rec), "\"Smith\",42,19600101\r\n");
  EXPECT_EQ(Line(TextFormat::DelimitedWithBlank(), fields, rec), "Smith 42 19600101\r\n");
  EXPECT_EQ(Line(TextFormat::Sdf(), fields, rec), "Smith      4219600101\r\n");
  EXPECT_EQ(Line(TextFormat::DelimitedWith("'x"), fields, rec), "'Smith',42,19600101\r\n");
  // An empty WITH string: no delimiter at all, never NUL bytes.
  EXPECT_EQ(Line(TextFormat::DelimitedWith(""), fields, rec), "Smith,42,19600101\r\n");
  // A deleted record is written like the others, without its mark.
  EXPECT_EQ(Line(TextFormat::Delimited(), fields, "*Smith      4219600101"),
            "\"Smith\",42,19600101\r\n");
}

TEST(ExportLine, BlankFieldsMemoAndFieldsList) {
  const auto fields = Layout({{"NOTES", 'M', 10, 0},
                              {"NAME", 'C', 5, 0},
                              {"AMT", 'N', 6, 2},
                              {"OK", 'L', 1, 0},
                              {"BORN", 'D', 8, 0}});
  // Memo first: the line starts with the second field, no leading comma.
  EXPECT_EQ(Line(TextFormat::Delimited(), fields, "          7ab     1.50T19991231"),
            "\"ab\",1.50,T,19991231\r\n");
  // All blank: two delimiters with nothing between; blank numbers and dates
  // are nothing between two commas.
  EXPECT_EQ(Line(TextFormat::Delimited(), fields, std::string(31, ' ')), "\"\",,,\r\n");
  EXPECT_EQ(Line(TextFormat::Sdf(), fields, std::string(31, ' ')), std::string(20, ' ') + "\r\n");
  // FIELDS list order is the line's order.
  EXPECT_EQ(Line(TextFormat::Delimited(), fields, "          7ab     1.50T19991231", {3, 1}),
            "T,\"ab\"\r\n");
  // A delimiter inside the text is written as it stands.
  EXPECT_EQ(Line(TextFormat::Delimited(), fields, "          7a,b    1.50T19991231", {1}),
            "\"a,b\"\r\n");
}

TEST(TextWriter, WholeBlocksAndFinalEndByte) {
  platform::MemoryDos mem;
  testing::CountingDos dos(mem);
  auto h = dos.Create("C:\\OUT.TXT", 0);
  ASSERT_TRUE(h.ok());
  TextWriter w;
  w.Start(dos, *h);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\r\n";
  const auto bytes = Record(text);
  ASSERT_TRUE(w.Append(bytes).ok());
  const int writes_before_finish = dos.writes();
  EXPECT_EQ(writes_before_finish, static_cast<int>(text.size() / kTextBufferSize));
  ASSERT_TRUE(w.Finish().ok());
  const auto all = testing::ReadAll(dos, *h);
  EXPECT_EQ(std::string(all.begin(), all.end()), text + "\x1A");
}

TEST(TextWriter, FullDiskIsAnError) {
  platform::MemoryDos mem;
  testing::CountingDos dos(mem);
  auto h = dos.Create("C:\\OUT.TXT", 0);
  ASSERT_TRUE(h.ok());
  TextWriter w;
  w.Start(dos, *h);
  dos.FailWrite(1, 100);
  const std::vector<std::uint8_t> block(kTextBufferSize, 'x');
  EXPECT_EQ(w.Append(block).code(), code::kShortWrite);
  dos.FailWrite(1);
  EXPECT_EQ(w.Append(block).code(), MapDosError(platform::DosError::kDiskFull));
}

}  // namespace
}  // namespace runtime::data
