#include "runtime/data/file_commands_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/data/data_errors.h"

namespace runtime::data {
namespace {

// Records TYPE's output, "|" for each line end.
class Recorder : public TypeOutput {
 public:
  void Text(std::string_view t) override { text += t; }
  void LineEnd() override {
    text += "|";
    ++lines;
    if (escape_after > 0 && lines == escape_after) escape = true;
  }
  bool EscapePending() override {
    const bool e = escape;
    escape = false;
    return e;
  }
  std::string text;
  int lines = 0;
  int escape_after = 0;
  bool escape = false;
};

class FileCommandsTest : public ::testing::Test {
 protected:
  std::string Type(std::string_view contents, int escape_after = 0) {
    dos_.PutHostFile('C', "T.TXT", contents);
    Recorder r;
    r.escape_after = escape_after;
    EXPECT_TRUE(TypeFile(dos_, "C:\\T.TXT", r).ok());
    return r.text;
  }
  platform::MemoryDos dos_;
};

TEST_F(FileCommandsTest, TypeTabsControlsAndLines) {
  const struct {
    std::string_view in, want;
  } kCases[] = {
      {"a\tb", "|a       b|"},
      {"\tx", "|        x|"},
      {"abcdefgh\ti", "|abcdefgh        i|"},
      {"one\r\ntwo\r\n", "|one|two||"},  // the end of the file outputs the pending (empty) line
      {"one\ntwo", "|onetwo|"},          // LF alone is dropped
      {"a\x1A"
       "b\r\n",
       "|a|"},                                 // 0x1A ends the command
      {"ab\b\tc", "|ab\b       c|"},           // BS takes a column off: 7 blanks to 8
      {"abc\f\td", "|abc\f        d|"},        // FF resets the column
      {"\x01\x02\tz", "|\x01\x02        z|"},  // control bytes take no column
      {"", "||"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(Type(c.in), c.want);
  }
}

TEST_F(FileCommandsTest, TypeLongLinesEscapeAndMissingFile) {
  // A line of 600 characters goes out in pieces of 250 with one line end.
  const std::string long_line(600, 'x');
  dos_.PutHostFile('C', "L.TXT", long_line + "\r\nend");
  Recorder r;
  ASSERT_TRUE(TypeFile(dos_, "C:\\L.TXT", r).ok());
  EXPECT_EQ(r.text, "|" + long_line + "|end|");
  EXPECT_EQ(r.lines, 3);
  // ESC after the second line end stops before the third line.
  EXPECT_EQ(Type("1\r\n2\r\n3\r\n", 2), "|1|");
  Recorder none;
  EXPECT_EQ(TypeFile(dos_, "C:\\MISSING.TXT", none).code(), code::kFileCommandFailed);
  EXPECT_TRUE(TypeFile(dos_, "C:\\MISSING.TXT", none).trappable());
  EXPECT_EQ(none.text, "");
}

TEST_F(FileCommandsTest, CopyFileInBlocks) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += static_cast<char>(i * 7);
  dos_.PutHostFile('C', "A.BIN", data);
  dos_.PutHostFile('C', "B.BIN", std::string(5000, 'z'));  // truncated by the copy
  int polls = 0;
  std::vector<std::uint8_t> buffer(1100);  // cut down to two blocks
  ASSERT_TRUE(
      CopyWholeFile(
          dos_, "C:\\A.BIN", "C:\\B.BIN", buffer, [](void* p) { ++*static_cast<int*>(p); }, &polls)
          .ok());
  EXPECT_EQ(dos_.HostFile('C', "B.BIN"), data);
  EXPECT_EQ(polls, 3);  // 1024 + 1024 + 952
  // Missing source: 1, trappable, and the target is not created.
  const auto missing = CopyWholeFile(dos_, "C:\\NONE.BIN", "C:\\NEW.BIN", buffer);
  EXPECT_EQ(missing.number(), 1);
  EXPECT_TRUE(missing.trappable());
  EXPECT_FALSE(dos_.HostFile('C', "NEW.BIN").has_value());
  // Onto itself: refused, the file keeps its bytes.
  EXPECT_EQ(CopyWholeFile(dos_, "C:\\A.BIN", "c:\\a.bin", {}).code(), code::kFileCommandFailed);
  EXPECT_EQ(dos_.HostFile('C', "A.BIN"), data);
}

TEST_F(FileCommandsTest, RenameAndErase) {
  dos_.PutHostFile('C', "A.TXT", "a");
  dos_.PutHostFile('C', "B.TXT", "b");
  EXPECT_EQ(RenameFile(dos_, "C:\\A.TXT", "C:\\B.TXT").code(), code::kRenameTargetExists);
  EXPECT_EQ(dos_.HostFile('C', "B.TXT"), "b");
  EXPECT_EQ(RenameFile(dos_, "C:\\NONE.TXT", "C:\\C.TXT").code(), code::kFileCommandFailed);
  ASSERT_TRUE(RenameFile(dos_, "C:\\A.TXT", "C:\\C.TXT").ok());
  EXPECT_EQ(dos_.HostFile('C', "C.TXT"), "a");
  EXPECT_FALSE(dos_.HostFile('C', "A.TXT").has_value());

  EraseFile(dos_, "C:\\NONE.TXT", false);  // nothing to report
  EraseFile(dos_, "C:\\C.TXT", true);      // open in a work area: kept
  EXPECT_TRUE(dos_.HostFile('C', "C.TXT").has_value());
  EraseFile(dos_, "C:\\C.TXT", false);
  EXPECT_FALSE(dos_.HostFile('C', "C.TXT").has_value());
}

}  // namespace
}  // namespace runtime::data
