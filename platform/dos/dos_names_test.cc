// DOS name rules: upper-casing, 8.3 validity, wildcards, short aliases,
// packed stamps and the search record's fields.
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/short_alias.h"

namespace platform {
namespace {

// Checks the name rules, alias assignment, packed stamps and search-record accessors against fixed
// expected values, without opening a file. The table tests run each row under SCOPED_TRACE, so a
// failure shows which input caused it, and use EXPECT so that the later rows still run. In the
// first test the bytes 0x81 and 0xE9 must come through unchanged, which pins upper-casing to
// ASCII.
TEST(DosNamesTest, UpperFoldsOnlyAsciiLetters) {
  EXPECT_EQ(DosUpper("abc.Xyz-09_\x81\xe9"), "ABC.XYZ-09_\x81\xe9");
}

// "A." is valid because an empty extension is allowed, while "." and ".PRG" fail on the empty name
// part. The last row gives its length explicitly; as a plain literal it would end at the zero byte
// and be read as the valid name "A".
TEST(DosNamesTest, Valid83Names) {
  const struct {
    std::string_view name;
    bool valid;
  } kCases[] = {
      {"A", true},
      {"HELLO.PRG", true},
      {"12345678.123", true},
      {"hello.prg", true},
      {"A.", true},
      {"$$$.$$$", true},
      {"NALO$P$1.$$$", true},
      {"~1.X", true},
      {"A-B_C!.{}", true},
      {"", false},
      {".", false},
      {"..", false},
      {".PRG", false},
      {"123456789", false},
      {"A.1234", false},
      {"A.B.C", false},
      {"A B", false},
      {"A*", false},
      {"A?.X", false},
      {"A+B", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B]", false},
      {"A|B", false},
      {"A\\B", false},
      {"A/B", false},
      {"A:B", false},
      {"A\"B", false},
      {"A<B>", false},
      {"A\tB", false},
      {std::string_view("A\0B", 3), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValid83(c.name), c.valid);
  }
}

// A pattern without a dot leaves its extension blank, so "*" matches "README" but not "HELLO.PRG".
// Blanks are compared like other characters: "*.PRG" fails on "HELLO.PR" at the last position,
// where "*.PR?" succeeds because "?" accepts the padding.
TEST(DosNamesTest, WildcardMatchesNameAndExtensionSeparately) {
  const struct {
    std::string_view pattern, name;
    bool match;
  } kCases[] = {
      {"*.*", "HELLO.PRG", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "HELLO.PRG", false},
      {"*.PRG", "HELLO.PRG", true},
      {"*.prg", "hello.PRG", true},
      {"*.PRG", "HELLO.PR", false},
      {"*.PR?", "HELLO.PR", true},
      {"H*.*", "HELLO.PRG", true},
      {"H*", "HELLO", true},
      {"X*.*", "HELLO.PRG", false},
      {"HE?LO.*", "HELLO.DBF", true},
      {"HE?LO.*", "HEYLO", true},
      {"???.*", "AB.X", true},
      {"???.*", "ABCD.X", false},
      {"A*B.*", "AXXX.Y", true},
      {"HELLO.PRG", "HELLO.PRG", true},
      {"HELLO.PRG", "HELLO.PRX", false},
      {"HELLO", "HELLO.PRG", false},
      {"*.", "README", true},
      {"*.", "A.B", false},
      {"", "A", false},
      {"?", "", false},
      {"*.*", "", false},
      {"LONGNAMEXX.*", "LONGNAME.X", true},  // DOS drops characters past 8
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.name));
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
  }
}

// Over-long parts are cut, not refused: "verylongname.text" keeps 8 and 3 characters. The rows
// expecting nothing have an empty name part, a second dot, or a refused character within the part
// that is kept.
TEST(DosNamesTest, NormalizeCutsToEightThree) {
  const struct {
    std::string_view in;
    std::optional<std::string> out;
  } kCases[] = {
      {"hello.prg", "HELLO.PRG"}, {"verylongname.text", "VERYLONG.TEX"},
      {"README", "README"},       {"a.", "A"},
      {"", std::nullopt},         {".x", std::nullopt},
      {"a.b.c", std::nullopt},    {"a b.txt", std::nullopt},
      {"*.txt", std::nullopt},    {"a?", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeComponent(c.in), c.out);
  }
}

// Results are compared by position, so each alias must stand at the index of its host name. In the
// third row the name that already fits 8.3 comes last in the input and still keeps "~1", pushing
// the two long names to "~2" and "~3".
TEST(ShortAliasTest, AssignsPlainNamesAndDeterministicAliases) {
  using V = std::vector<std::string>;
  const struct {
    V host;
    V dos;
  } kCases[] = {
      {V{"hello.prg", "README", "a.b"}, V{"HELLO.PRG", "README", "A.B"}},
      {V{"Long File Name.txt"}, V{"LONGFI~1.TXT"}},
      {V{"longfilename1.txt", "longfilename2.txt", "LONGFI~1.TXT"},
       V{"LONGFI~2.TXT", "LONGFI~3.TXT", "LONGFI~1.TXT"}},  // a real 8.3 name keeps its name
      {V{"a.txt", "A.TXT"}, V{"A~1.TXT", "A.TXT"}},         // upper case sorts first
      {V{".bashrc", ".git"}, V{"BASHRC~1", "GIT~1"}},
      {V{"archive.tar.gz"}, V{"ARCHIV~1.GZ"}},
      {V{"my+file;x=1.c"}, V{"MY_FIL~1.C"}},
      {V{"name."}, V{"NAME~1"}},
      {V{"..."}, V{"_~1"}},
      {V{"data.backup"}, V{"DATA~1.BAC"}},
      {V{"x.jpeg", "x.jpeg2"}, V{"X~1.JPE", "X~2.JPE"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host[0]);
    EXPECT_EQ(AssignDosNames(c.host), c.dos);
  }
}

TEST(ShortAliasTest, AliasNumbersGrowIntoTheNamePart) {
  std::vector<std::string> host;
  // The numbers 100 to 111 all have three digits, so the order of the names as text is also their
  // numeric order.
  for (int i = 0; i < 12; ++i)
    host.push_back("document number " + std::to_string(100 + i) + ".txt");
  const std::vector<std::string> dos = AssignDosNames(host);
  EXPECT_EQ(dos[0], "DOCUME~1.TXT");
  EXPECT_EQ(dos[8], "DOCUME~9.TXT");
  // Index 9 is the tenth alias. Its second digit takes the place of a letter, so "DOCUM~10" stays
  // at 8 characters.
  EXPECT_EQ(dos[9], "DOCUM~10.TXT");
  EXPECT_EQ(dos[11], "DOCUM~12.TXT");
  // The same names in another order give the same aliases.
  std::vector<std::string> reversed(host.rbegin(), host.rend());
  std::vector<std::string> again = AssignDosNames(reversed);
  // Reversing the second result puts each alias back at its host name's first index, ready to
  // compare.
  EXPECT_EQ(std::vector<std::string>(again.rbegin(), again.rend()), dos);
}

TEST(DosStampTest, PacksUnpacksAndClamps) {
  const DosStamp s = PackStamp(1995, 7, 14, 13, 45, 59);
  EXPECT_EQ(s.date, (15 << 9) | (7 << 5) | 14);
  // 59 seconds are stored as 59 / 2 = 29, which is why unpacking below gives 58.
  EXPECT_EQ(s.time, (13 << 11) | (45 << 5) | 29);
  const CivilTime t = UnpackStamp(s);
  EXPECT_EQ(t.year, 1995);
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.day, 14);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 58);  // 2-second resolution
  // Clamping replaces the whole moment, not just the year: any date in 2200 becomes the last one,
  // at 23:59:58.
  EXPECT_EQ(PackStamp(1970, 1, 1, 0, 0, 0), PackStamp(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(PackStamp(2200, 1, 1, 0, 0, 0), PackStamp(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(Weekday(1990, 6, 15), 5);  // a Friday
  // A leap day in a century year that is a leap year, so it exercises the / 100 and / 400 terms
  // and the shift of February to the year before.
  EXPECT_EQ(Weekday(2000, 2, 29), 2);
  EXPECT_EQ(Weekday(1980, 1, 1), 2);
}

TEST(FindDataTest, FieldsAreLittleEndianAtTheirOffsets) {
  FindData d;
  d.bytes[FindData::kAttributeAt] = 0x21;
  d.bytes[FindData::kTimeAt] = 0x34;
  d.bytes[FindData::kTimeAt + 1] = 0x12;
  d.bytes[FindData::kDateAt] = 0x78;
  d.bytes[FindData::kDateAt + 1] = 0x56;
  for (std::size_t i = 0; i < 4; ++i) {
    // The four bytes 0x10 to 0x13 all differ, so a swapped pair would show in the expected
    // 0x13121110.
    d.bytes[FindData::kSizeAt + i] = static_cast<std::uint8_t>(0x10 + i);
  }
  const std::string name = "12345678.123";
  // Copies twelve characters and no terminator; the first name() check relies on the byte after
  // them being zero already.
  std::copy(name.begin(), name.end(), d.bytes.begin() + FindData::kNameAt);
  EXPECT_EQ(d.attribute(), 0x21);
  EXPECT_EQ(d.stamp(), (DosStamp{0x5678, 0x1234}));
  EXPECT_EQ(d.size(), 0x13121110u);
  EXPECT_EQ(d.name(), name);
  // A name without its terminator stops at the record's end.
  d.bytes[FindData::kSize - 1] = 'Z';
  EXPECT_EQ(d.name(), name + "Z");
}

}  // namespace
}  // namespace platform
