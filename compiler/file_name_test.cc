// The file-name rule: upper case, 8.3 cuts, default extensions, the
// directory part and the 80-character path.
#include "compiler/file_name.h"

#include <gtest/gtest.h>

namespace compiler {
namespace {

// A trailing dot counts as an extension, so "a." does not receive .NAX. Empty text still gives a
// path, made of the default extension alone.
TEST(FileNameTest, Rule) {
  const struct {
    std::string_view text, ext, path, directory, base, extension;
  } kCases[] = {
      {"  hello", ".PRG", "HELLO.PRG", "", "HELLO", ".PRG"},
      {"customerfile", ".PRG", "CUSTOMER.PRG", "", "CUSTOMER", ".PRG"},
      {"customerfile.txt", ".PRG", "CUSTOMER.TXT", "", "CUSTOMER", ".TXT"},
      {"a.prgx", ".NAX", "A.PRG", "", "A", ".PRG"},
      {"a.", ".NAX", "A.", "", "A", "."},
      {"dir\\sub\\x.txt", ".PRG", "DIR\\SUB\\X.TXT", "DIR\\SUB\\", "X", ".TXT"},
      {"c:x", ".LST", "C:X.LST", "C:", "X", ".LST"},
      {"/tmp/x/hello.prg", ".PRG", "/TMP/X/HELLO.PRG", "/TMP/X/", "HELLO", ".PRG"},
      {"name blank.txt", ".NLC", "NAME.NLC", "", "NAME", ".NLC"},
      {"", ".NAX", ".NAX", "", "", ".NAX"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const FileName f = ApplyFileNameRule(c.text, c.ext);
    EXPECT_EQ(f.path, c.path);
    EXPECT_EQ(f.directory, c.directory);
    EXPECT_EQ(f.base, c.base);
    EXPECT_EQ(f.extension, c.extension);
    // These paths are all far below the limit, so the flag must stay clear even where a base or an
    // extension was shortened.
    EXPECT_FALSE(f.cut);
  }
}

TEST(FileNameTest, LongPathsAreCut) {
  const std::string dir(76, 'd');
  // Reading stops after 81 characters, just past "/NAME", so the extension comes from the default.
  // The joined path has 76 + 1 + 4 + 4 = 85 characters and loses its last five.
  const FileName f = ApplyFileNameRule(dir + "/name.prg", ".PRG");
  EXPECT_EQ(f.path.size(), 80u);
  EXPECT_TRUE(f.cut);
  EXPECT_EQ(f.path, std::string(76, 'D') + "/NAM");
}

}  // namespace
}  // namespace compiler
