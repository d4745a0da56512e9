// The directory search list and the file finder's caches.
#include "update/directory_list.h"

#include <gtest/gtest.h>

#include "update/file_finder.h"
#include "update/test_dos.h"

namespace update {
namespace {

// Checks the search list first as text in and text out, then through a fake DOS environment, and
// after that the finder that consumes such a list. One finder test changes the files between
// searches, which tells a cached answer from a fresh one. The other checks that names able to
// leave a listed directory are refused.
TEST(DirectoryList, Elements) {
  const struct {
    const char* path;
    const char* skavpath;
    std::vector<std::string> want;  // after entry 1
  } kCases[] = {
      {"", "", {}},
      {"C:\\DOS;D:\\UTIL\\", "", {"C:\\DOS\\", "D:\\UTIL\\"}},
      {"  c:\\dos  ", "e:\\skav", {"C:\\DOS\\", "E:\\SKAV\\"}},
      {"\\BIN;TOOLS", "", {"C:\\BIN\\", "C:TOOLS\\"}},
      {"C:\\A;;C:\\B", "", {"C:\\A\\", "", "C:\\B\\"}},
      {"C:\\A;", "D:\\", {"C:\\A\\", "", "D:\\"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " | " + c.skavpath);
    auto list = BuildDirectoryList("C:\\WORK\\", 'C', c.path, c.skavpath);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], "C:\\WORK\\");
    EXPECT_EQ(std::vector<std::string>(list.begin() + 1, list.end()), c.want);
  }
}

TEST(DirectoryList, Limits) {
  std::string path;
  for (int i = 0; i < 60; ++i) path += "C:\\D" + std::to_string(i) + ";";
  // Entry 1 and the elements D0 to D48 make 50, so the cut falls inside PATH and the SKAVPATH
  // element finds the list already full.
  EXPECT_EQ(BuildDirectoryList("C:\\", 'C', path, "C:\\LATE").size(), 50u);
  std::string longest = "C:\\" + std::string(66, 'X');  // 70 with the trailing "\"
  // The second element has 71 characters once its "\" is added, one too many, and is left out
  // without ending the scan.
  auto list = BuildDirectoryList("C:\\", 'C', longest + ";" + longest + "Y", "");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], longest + "\\");
}

TEST(DirectoryList, FromTheDosEnvironment) {
  TestDos dos;
  dos.current_directory = "SKAV\\BIN";
  dos.env["PATH"] = "C:\\DOS";
  dos.env["SKAVPATH"] = "d:\\skav";
  EXPECT_EQ(CurrentDirectoryText(dos), "C:\\SKAV\\BIN\\");
  EXPECT_EQ(BuildDirectoryList(dos),
            (std::vector<std::string>{"C:\\SKAV\\BIN\\", "C:\\DOS\\", "D:\\SKAV\\"}));
  dos.current_directory = "";
  EXPECT_EQ(CurrentDirectoryText(dos), "C:\\");
}

TEST(FileFinder, CachesFixTheFirstAnswer) {
  TestDos dos;
  dos.Put("C:\\B\\PROG.EXE", std::vector<std::uint8_t>(10));
  dos.Put("C:\\C\\PROG.EXE", std::vector<std::uint8_t>(20));
  FileFinder finder(dos, {"C:\\A\\", "C:\\B\\", "C:\\C\\"});
  // A copy of size 20 exists in C:\C\, but the search stops at the first directory holding the
  // name, so a wrong size there gives nothing.
  EXPECT_EQ(finder.Find("PROG.EXE", 20), std::nullopt);  // first hit is B, size 10
  EXPECT_EQ(finder.Find("prog.exe", 10), "C:\\B\\");
  EXPECT_EQ(finder.Find("PROG.EXE", 0), "C:\\B\\");
  dos.files.erase("C:\\B\\PROG.EXE");
  EXPECT_EQ(finder.Find("PROG.EXE", 10), "C:\\B\\");  // cached, no new search
  EXPECT_EQ(finder.Find("NONE.EXE", 0), std::nullopt);
  dos.Put("C:\\A\\NONE.EXE", {});
  EXPECT_EQ(finder.Find("NONE.EXE", 0), std::nullopt);  // in the not-found cache
}

TEST(FileFinder, OnlyPlainNamesAreSearched) {
  TestDos dos;
  // The first name below, joined to C:\A\, would point at this file, one level above the only
  // listed directory.
  dos.Put("C:\\SECRET.EXE", std::vector<std::uint8_t>(10));
  dos.Put("C:\\A\\OK.EXE", std::vector<std::uint8_t>(10));
  FileFinder finder(dos, {"C:\\A\\"});
  for (const char* name : {"..\\SECRET.EXE", "\\SECRET.EXE", "C:SECRET.EXE", "*.EXE", "..", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsPlainFileName(name));
    EXPECT_EQ(finder.Find(name, 0), std::nullopt);
  }
  EXPECT_TRUE(IsPlainFileName("OK.EXE"));
  EXPECT_EQ(finder.Find("OK.EXE", 10), "C:\\A\\");
}

}  // namespace
}  // namespace update
