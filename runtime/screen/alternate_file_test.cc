/*
 * Checks the alternate file's buffering, line ends, end mark and error handling against a file
 * held in memory. Each test opens a MemoryFile through AlternateFile, switches output on, writes
 * text and then compares the bytes, the write sizes or the closed flag. Since text stays in the
 * buffer until it overflows or the file is closed, the contents are mostly checked after Close, or
 * after an Open that closes the file.
 */
#include "runtime/screen/alternate_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/fake_terminal.h"

namespace runtime::screen {
namespace {

using format::ErrorCode;

// A file in memory that records each write's size and can fail.
class MemoryFile : public ByteFile {
 public:
  explicit MemoryFile(std::string initial = "") : data(std::move(initial)) {}
  format::Status Write(std::span<const std::uint8_t> bytes) override {
    // Fails before anything is recorded, so data, pos and writes stay as they were.
    if (fail_writes) return ErrorCode::kWriteErrorDiskFull;
    writes.push_back(bytes.size());
    for (std::uint8_t b : bytes) {
      // Overwrites in place up to the old end and only then grows, without cutting off what
      // follows. Appending over an old end mark depends on this.
      if (pos < data.size()) {
        data[pos] = static_cast<char>(b);
      } else {
        data += static_cast<char>(b);
      }
      ++pos;
    }
    return {};
  }
  format::Result<std::size_t> Read(std::span<std::uint8_t> out) override {
    std::size_t n = 0;
    while (n < out.size() && pos < data.size()) out[n++] = static_cast<std::uint8_t>(data[pos++]);
    return n;
  }
  format::Result<std::uint32_t> Size() override { return static_cast<std::uint32_t>(data.size()); }
  format::Status Seek(std::uint32_t offset) override {
    pos = offset;
    return {};
  }
  format::Status Close() override {
    closed = true;
    return {};
  }
  std::string data;
  std::size_t pos = 0;
  std::vector<std::size_t> writes;
  bool closed = false;
  bool fail_writes = false;
};

TEST(AlternateFileTest, CarriageReturnsGetLineFeedsAndCloseMarksTheEnd) {
  MemoryFile f;
  AlternateFile alt;
  ASSERT_TRUE(alt.Open(f, false).ok());
  EXPECT_TRUE(alt.open());
  EXPECT_FALSE(alt.on());
  ASSERT_TRUE(alt.Write("not yet").ok());  // off until SET ALTERNATE ON
  alt.SetOn(true);
  ASSERT_TRUE(alt.Write("\rline one\rtwo\n").ok());
  alt.SetOn(false);
  ASSERT_TRUE(alt.Write("hidden").ok());
  alt.SetOn(true);
  ASSERT_TRUE(alt.Write("end").ok());
  EXPECT_TRUE(f.data.empty());  // still in the buffer
  ASSERT_TRUE(alt.Close().ok());
  EXPECT_EQ(EscapeBytes(f.data), "\\x0D\\x0Aline one\\x0D\\x0Atwo\\x0Aend\\x1A");
  EXPECT_TRUE(f.closed);
  EXPECT_FALSE(alt.open());
  EXPECT_FALSE(alt.on());
  EXPECT_TRUE(alt.Close().ok());  // CLOSE ALTERNATE again: nothing
}

// SetOn is refused without a file, so Write returns early and never reaches the null file pointer.
TEST(AlternateFileTest, OnWithoutAFileStaysOff) {
  AlternateFile alt;
  alt.SetOn(true);
  EXPECT_FALSE(alt.on());
  EXPECT_TRUE(alt.Write("x").ok());
}

TEST(AlternateFileTest, TheBufferIsWrittenOutWhenFull) {
  MemoryFile f;
  AlternateFile alt;
  ASSERT_TRUE(alt.Open(f, false).ok());
  alt.SetOn(true);
  ASSERT_TRUE(alt.Write(std::string(511, 'a') + "\r").ok());  // CR fills it, LF starts the next
  EXPECT_EQ(f.writes, std::vector<std::size_t>({512}));
  // The line feed already holds one place, so 511 of these bytes fill the buffer and the next one
  // forces the second write. The remaining 89 wait, and the end mark makes them 90.
  ASSERT_TRUE(alt.Write(std::string(600, 'b')).ok());
  EXPECT_EQ(f.writes, std::vector<std::size_t>({512, 512}));
  ASSERT_TRUE(alt.Close().ok());
  EXPECT_EQ(f.writes, std::vector<std::size_t>({512, 512, 90}));  // 1 + 600 - 511 + 0x1A
  EXPECT_EQ(f.data.size(), 512u + 1 + 600 + 1);
  EXPECT_EQ(f.data[512], '\n');
}

TEST(AlternateFileTest, AppendOverwritesTheOldEndMark) {
  const struct {
    std::string initial;
    std::size_t at;  // where the new text starts
  } kCases[] = {
      {"", 0},
      {"old\x1A", 3},
      {"old", 3},  // no mark: at the end
      {"a\x1A"
       "b\x1A",
       1},
      {std::string(600, 'x') + "\x1A", 600},
      {"\x1A" + std::string(600, 'x'), 601},  // a mark before the last 512 bytes is text
  };
  // With 600 bytes and a mark, the search starts at offset 89 and finds the mark at 600. With the
  // mark in front of the 600 bytes, it also starts at 89, misses offset 0 and appends at 601.
  for (const auto& c : kCases) {
    SCOPED_TRACE(EscapeBytes(c.initial));
    MemoryFile f(c.initial);
    AlternateFile alt;
    ASSERT_TRUE(alt.Open(f, true).ok());
    alt.SetOn(true);
    ASSERT_TRUE(alt.Write("new").ok());
    ASSERT_TRUE(alt.Close().ok());
    EXPECT_EQ(f.data.substr(0, c.at), c.initial.substr(0, c.at));
    EXPECT_EQ(f.data.substr(c.at, 4), "new\x1A");
  }
}

TEST(AlternateFileTest, OpeningAnotherClosesTheFirst) {
  MemoryFile first, second;
  AlternateFile alt;
  ASSERT_TRUE(alt.Open(first, false).ok());
  alt.SetOn(true);
  ASSERT_TRUE(alt.Write("1").ok());
  // The "1" is still in the buffer here; this Open writes it out with its mark before taking the
  // second file.
  ASSERT_TRUE(alt.Open(second, false).ok());
  EXPECT_EQ(first.data, "1\x1A");
  EXPECT_TRUE(first.closed);
  EXPECT_FALSE(alt.on());  // output off until ON again
}

TEST(AlternateFileTest, WriteFailuresPassUpAndStillClose) {
  MemoryFile f;
  AlternateFile alt;
  ASSERT_TRUE(alt.Open(f, false).ok());
  alt.SetOn(true);
  f.fail_writes = true;
  // 512 bytes would fit in the buffer without a write; the 513th forces the flush that fails.
  EXPECT_EQ(alt.Write(std::string(513, 'z')).code(), ErrorCode::kWriteErrorDiskFull);
  // The failed flush emptied the buffer, so the end mark fits, but writing it out fails again.
  // That error is returned although the file's own Close succeeds.
  EXPECT_EQ(alt.Close().code(), ErrorCode::kWriteErrorDiskFull);
  EXPECT_TRUE(f.closed);
  EXPECT_FALSE(alt.open());
}

}  // namespace
}  // namespace runtime::screen
