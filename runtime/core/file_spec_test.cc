/*
 * Runs ParseFileSpec against an in-memory DOS with drives C and D, and checks PathCrc against a
 * known value and for case folding. The path test first makes \WORK current on C, because the
 * expected paths of relative names depend on it. A table covers the accepted forms, and the calls
 * after it cover an empty name and the two length limits.
 */
#include "runtime/core/file_spec.h"

#include <gtest/gtest.h>

#include "platform/dos/memory_dos.h"

namespace runtime {
namespace {

using format::ErrorCode;

TEST(FileSpec, ComposesFullPaths) {
  platform::MemoryDosOptions options;
  options.drives = "CD";
  platform::MemoryDos dos(options);
  dos.PutHostDirectory('C', "work");
  ASSERT_EQ(dos.ChangeDirectory("C:\\WORK"), platform::DosError::kOk);
  struct Case {
    const char* text;
    SpecDefaults defaults;
    const char* full;
    const char* rest;
  };
  const Case kCases[] = {
      {"hello", {"NAX", 0, {}}, "C:\\WORK\\HELLO.NAX", ""},
      {"  hello.prg  /Q x", {"NAX", 0, {}}, "C:\\WORK\\HELLO.PRG", "/Q x"},
      {"hello/Q", {"NAX", 0, {}}, "C:\\WORK\\HELLO.NAX", "/Q"},
      {"d:\\progs\\longername.nax", {"NAX", 0, {}}, "D:\\PROGS\\LONGERNA.NAX", ""},
      {"\\top.dbf", {"DBF", 0, {}}, "C:\\TOP.DBF", ""},
      {"a.b.c", {"NAX", 0, {}}, "C:\\WORK\\A.B", ""},
      {"x.abcd", {"NAX", 0, {}}, "C:\\WORK\\X.ABC", ""},
      // Relative names go after the program's directory on its drive.
      {"sub\\data", {"DBF", 'D', "\\HOME"}, "D:\\HOME\\SUB\\DATA.DBF", ""},
      {"data", {"DBF", 'D', "\\HOME"}, "D:\\HOME\\DATA.DBF", ""},
      {"c:data", {"DBF", 'D', "\\HOME"}, "C:\\WORK\\DATA.DBF", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    FileSpec spec;
    std::string_view rest;
    ASSERT_TRUE(ParseFileSpec(c.text, c.defaults, dos, spec, rest).ok());
    EXPECT_EQ(spec.full.view(), c.full);
    EXPECT_EQ(rest, c.rest);
  }
  FileSpec spec;
  std::string_view rest;
  // The switch character ends the name before it has begun, so the base is empty.
  EXPECT_EQ(ParseFileSpec("  /Q", {"NAX", 0, {}}, dos, spec, rest).code(),
            ErrorCode::kInvalidFileName);
  // Past 80 characters a name is cut; a composed path over 80 is refused.
  const std::string deep = "\\" + std::string(40, 'A') + "\\" + std::string(40, 'B') + "\\X";
  // The text has 84 characters. Cutting at 80 removes the last "\X" and two of the B's, so the run
  // of B's becomes the file name and is then shortened to 8.
  ASSERT_TRUE(ParseFileSpec(deep, {"NAX", 0, {}}, dos, spec, rest).ok());
  EXPECT_EQ(spec.name.view(), "BBBBBBBB");
  const std::string home = "\\" + std::string(70, 'H');
  // The composed path has 2 + 71 + 1 + 8 = 82 characters, two more than allowed.
  EXPECT_EQ(ParseFileSpec("data", {"DBF", 'D', home}, dos, spec, rest).code(),
            ErrorCode::kInvalidFileName);
}

TEST(FileSpec, PathCrcIsXmodemOverUpperCase) {
  EXPECT_EQ(PathCrc("123456789"), 0x31C3);  // the CRC-16/XMODEM check value
  EXPECT_EQ(PathCrc("c:\\a.nax"), PathCrc("C:\\A.NAX"));
  EXPECT_NE(PathCrc("C:\\A.NAX"), PathCrc("C:\\B.NAX"));
}

}  // namespace
}  // namespace runtime
