/*
 * Checks message indexing, message lookup, the DOS error map and the report layout. The scanning
 * rules are tested on byte strings through IndexMessageBytes, while lookups use a MemoryDos that
 * holds a message file, so block reads and reopening are covered too. PositionOf tells apart two
 * results that look alike in a lookup: a listed code without a text and a code that is not listed.
 * The last test needs an environment variable that points to the source tree.
 */
#include "runtime/core/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/memory_dos.h"

namespace runtime {
namespace {

using format::ErrorCode;

std::uint16_t PositionOf(const SharedTables& shared, std::uint16_t code) {
  for (const auto& e : shared.messages) {
    if (e.code == code) return e.position;
  }
  // Cannot be confused with the 0 of a listed code that has no text.
  return 0xFFFF;
}

TEST(MessageIndex, HasTheFixedCodesInAscendingOrder) {
  auto codes = MessageIndexCodes();
  ASSERT_EQ(codes.size(), 279u);
  EXPECT_EQ(codes.front(), 1);
  EXPECT_EQ(codes.back(), 4032);
  for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_LT(codes[i - 1], codes[i]);
  SharedTables shared;
  // Even an empty file fills in the codes, as they come from the fixed list.
  IndexMessageBytes(shared, {});
  EXPECT_EQ(shared.messages[279].code, 0);  // the list ends with a zero code
}

TEST(MessageIndex, ScansCodeLines) {
  const std::string file =
      "00000 our messages\r\n"
      "\r\n"
      "003E9 End-of-file hit\r\n"  // 1001 at 20 + 2 + 6
      "003eb\tlower-case hex\n"    // 1003
      "x0001 not a code line\r"
      "0001 short\r\n"               // "0" and "001 ": not four digits
      "0041B first\r\n"              // 1051
      "0041B second\r\n"             // a later line replaces the earlier
      "00005 no such code\r\n"       // 5 is in the index
      "00008 not in the index\r\n";  // 8 is not
  SharedTables shared;
  IndexMessageBytes(shared,
                    std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  const std::size_t eof_line = file.find("003E9");
  EXPECT_EQ(PositionOf(shared, 1001), eof_line + 6);
  // 0x3EB is 1003. The tab shows that the separator may be any one character, since the text is
  // found by counting six bytes.
  EXPECT_EQ(PositionOf(shared, 1003), file.find("003eb") + 6);
  EXPECT_EQ(PositionOf(shared, 1051), file.find("0041B second") + 6);
  EXPECT_EQ(PositionOf(shared, 5), file.find("00005") + 6);
  // "0001 short" is "0" and the digits "001 " — not four hex digits.
  EXPECT_EQ(PositionOf(shared, 1), 0);
  EXPECT_EQ(PositionOf(shared, 8), 0xFFFF);
}

TEST(MessageIndex, FirstCodeLineMustBeCodeZero) {
  // The 00000 line comes too late: the scan has already stopped at 003E9, the first code line, so
  // 003EB gets no position either.
  const std::string file = "003E9 End-of-file hit\r\n00000 late\r\n003EB normal\r\n";
  SharedTables shared;
  IndexMessageBytes(shared,
                    std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  for (const auto& e : shared.messages) EXPECT_EQ(e.position, 0) << e.code;
}

TEST(MessageIndex, CtrlZEndsTheFile) {
  // The literal ends right after \x1A because a hex escape takes in every hex digit that follows
  // it, and "003EB" starts with such digits.
  const std::string file = std::string("00000\r\n003E9 one\r\n\x1A") + "003EB two\r\n";
  SharedTables shared;
  IndexMessageBytes(shared,
                    std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  EXPECT_NE(PositionOf(shared, 1001), 0);
  EXPECT_EQ(PositionOf(shared, 1003), 0);
}

TEST(MessageText, ComesFromTheFileCutTo80) {
  platform::MemoryDos dos;
  const std::string long_text(100, 'x');
  dos.PutHostFile('C', "NALOEMSG.TXT",
                  "00000\r\n003E9 End-of-file hit\r\n00004 " + long_text + "\r\n");
  SharedTables shared;
  BuildMessageIndex(shared, &dos);
  EXPECT_EQ(LookupMessage(shared, &dos, 1001).view(), "End-of-file hit");
  // The high bit is masked off, so a flagged code finds the same text.
  EXPECT_EQ(LookupMessage(shared, &dos, 0x8000 | 1001).view(), "End-of-file hit");
  EXPECT_EQ(LookupMessage(shared, &dos, 4).view(), std::string(80, 'x'));
  EXPECT_EQ(LookupMessage(shared, &dos, 1003).view(), "");  // in the index, not in the file
  EXPECT_EQ(LookupMessage(shared, &dos, 0).view(), "");
  // The file is read again for every text: once it is gone there is none.
  ASSERT_EQ(dos.Delete("NALOEMSG.TXT"), platform::DosError::kOk);
  EXPECT_EQ(LookupMessage(shared, &dos, 1001).view(), "");
}

TEST(MessageText, CodeLinesAcrossABlockBoundary) {
  // The file is read in 512-byte blocks; a code line may start in one and
  // have its digits in the next.
  for (std::size_t at : {505u, 508u, 509u, 511u, 512u}) {
    SCOPED_TRACE(at);
    // 6 + (at - 8) + 2 makes this line exactly `at` bytes long, so the code line starts at `at`.
    // At 505 all digits stay in the first block and the text, from 511, is split; at 508 only the
    // last digit falls in byte 512; at 512 the whole line is in the second block.
    std::string file = "00000 " + std::string(at - 8, '-') + "\r\n";
    ASSERT_EQ(file.size(), at);
    file += "003E9 End-of-file hit\r\n";
    platform::MemoryDos dos;
    dos.PutHostFile('C', "NALOEMSG.TXT", file);
    SharedTables shared;
    BuildMessageIndex(shared, &dos);
    EXPECT_EQ(LookupMessage(shared, &dos, 1001).view(), "End-of-file hit");
  }
}

TEST(MessageText, MissingFileLeavesEveryMessageUnknown) {
  platform::MemoryDos dos;
  SharedTables shared;
  BuildMessageIndex(shared, &dos);
  // Every position is 0, so the lookup returns before it tries to open the file.
  EXPECT_EQ(LookupMessage(shared, &dos, 1001).view(), "");
}

// The rows lie around the edges: 19 and 20, where the lowering starts, and 32 and 33, where the
// table ends. 0x8001 is code 1 with the trappable bit set.
TEST(DosErrorMap, Table) {
  const struct {
    int dos;
    bool timer;
    std::uint16_t want;
  } kCases[] = {
      {0, true, 4000},
      {1, true, 4001},
      {2, true, 0x8001},
      {3, true, 4003},
      {4, true, 6},
      {5, true, 29},
      {6, true, 4006},
      {7, true, 4007},
      {8, true, 43},
      {9, true, 4009},
      {13, true, 4013},
      {14, true, 4000},
      {15, true, 4015},
      {18, true, 4018},
      {19, true, 4020},
      {20, true, 4021},
      {31, true, 4032},
      {32, true, 4019},
      {33, true, 4000},
      {40, true, 4000},
      // Without the timer option numbers from 20 up are lowered by one first.
      {19, false, 4020},
      {20, false, 4020},
      {21, false, 4021},
      {33, false, 4019},
      {2, false, 0x8001},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(static_cast<std::uint16_t>(MapDosError(c.dos, c.timer)), c.want);
  }
}

TEST(ErrorReport, Format) {
  // One buffer serves all three calls, so text left over from an earlier report would show up in
  // the next comparison.
  FixedText<512> out;
  FormatErrorReport("(main)", 12, "", 1074, "Wrong input type for this expression", out);
  EXPECT_EQ(out.view(), "\r[(main)-12] [1074] Wrong input type for this expression\r");
  // The low 12 bits of 0x8037 are 0x037 = 55, and the empty text brings in the unknown message.
  FormatErrorReport("SHOWREC", 3, "x | y + 1 | 2", 0x8037, "", out);
  EXPECT_EQ(out.view(), "\r[SHOWREC-3] x = y + 1 | 2\r[55] (Unknown ecode)\r");
  FormatErrorReport("  --  ", 0, "", 1999, "(System problem)", out);
  EXPECT_EQ(out.view(), "\r[  --  -0] [1999] (System problem)\r");
}

}  // namespace
}  // namespace runtime

namespace runtime {
namespace {

// The shipped message file has a text for every code of the index.
TEST(MessageFile, ExamplesFileCoversTheIndex) {
  const char* source = std::getenv("NALO_SOURCE_DIR");
  // Has to stop the test here, as a std::string cannot be built from a null pointer.
  ASSERT_NE(source, nullptr);
  // Binary mode keeps the line ends as stored, so the offsets are those of the real file.
  std::ifstream in(std::string(source) + "/examples/NALOEMSG.TXT", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  platform::MemoryDos dos;
  dos.PutHostFile('C', "NALOEMSG.TXT", ss.str());
  SharedTables shared;
  BuildMessageIndex(shared, &dos);
  // A file that could not be opened leaves the stream empty, which shows here as a failure for
  // each code.
  for (std::uint16_t code : MessageIndexCodes()) {
    EXPECT_FALSE(LookupMessage(shared, &dos, code).empty()) << code;
  }
  EXPECT_EQ(LookupMessage(shared, &dos, 1125).view(), "Invalid run switch");
}

}  // namespace
}  // namespace runtime
