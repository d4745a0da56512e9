// Diagnostics in their four forms, the unknown-code text, the line end
// before a diagnostic that follows a progress line, and the hex dump.
#include <gtest/gtest.h>

#include "compiler/hex_dump.h"
#include "compiler/test_support.h"

namespace compiler {
namespace {

TEST(ReporterTest, Forms) {
  const struct {
    bool listing_to_console;
    int code;
    int line;
    std::string_view want;
  } kCases[] = {
      {false, 1026, 12, "[  12][1026] Missing quote\n"},
      {true, 1026, 12, "       [1026] Missing quote\n"},
      {false, 4002, 0, "[4002] * File Not Found *\n"},
      {false, 1000, 7, "[   7][1000] (Unknown error code)\n"},
      {true, 1000, 7, "       [1000] (Unknown error code)\n"},
      {false, 1000, 0, "[1000] (Unknown error code)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    platform::MemoryDos dos;
    std::string console;
    // The sink holds a reference to console, which must outlive out because the destructor of
    // Output flushes through it.
    Output out(dos, [&console](std::string_view t) { console += t; });
    Options o;
    o.listing_to_console = c.listing_to_console;
    auto comp = std::make_unique<Compiler>(dos, o, out);
    comp->ReportError(Status::FromRaw(static_cast<std::uint16_t>(c.code)), c.line);
    // The message is far below the flush limit and would otherwise still be in the buffer.
    out.Flush();
    EXPECT_EQ(console, c.want);
    EXPECT_EQ(comp->error_count(), 1);  // unknown codes count too
  }
}

TEST(ReporterTest, PendingProgressLineEndsFirst) {
  platform::MemoryDos dos;
  std::string console;
  Output out(dos, [&console](std::string_view t) { console += t; });
  auto comp = std::make_unique<Compiler>(dos, Options{}, out);
  out.Console("Compiling [X.PRG] (main)...");
  comp->set_progress_pending(true);
  comp->ReportError(ErrorCode::kUnknownVerb, 3);
  // The first report cleared the pending flag, so this one adds no line end of its own.
  comp->ReportError(ErrorCode::kUnknownVerb, 4);
  out.Flush();
  EXPECT_EQ(console,
            "Compiling [X.PRG] (main)...\n[   3][1013] Unknown verb\n[   4][1013] Unknown verb\n");
}

TEST(HexDumpTest, RowsAndRepeats) {
  std::array<std::uint8_t, 40> bytes{};
  // Letters start again after Z, at byte 26, so the second row reads Q to Z and then A to F.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
  std::string out;
  // The address shows up only in the heading; row offsets count from 0. The 40 bytes make two full
  // rows and a padded one of 8.
  AppendHexDump(out, "buf", 0x1a2, bytes);
  EXPECT_EQ(out,
            "\nbuf\n(adr = 1a2, size = 28-40)"
            "\n 0000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  *ABCDEFGHIJKLMNOP*"
            "\n 0010  51 52 53 54 55 56 57 58  59 5A 41 42 43 44 45 46  *QRSTUVWXYZABCDEF*"
            "\n 0020  47 48 49 4A 4B 4C 4D 4E                           *GHIJKLMN*\n");
  // Four equal rows: the two in the middle are left out, the last is printed even so, and its "*"
  // marks the gap.
  std::array<std::uint8_t, 64> zeros{};
  out.clear();
  AppendHexDump(out, "z", 0, zeros);
  EXPECT_EQ(out,
            "\nz\n(adr = 0, size = 40-64)"
            "\n 0000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  *................*"
            "\n*0030  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  *................*\n");
  // Rows that differ only in letter case count as equal.
  std::array<std::uint8_t, 48> cased{};
  for (std::size_t i = 0; i < 16; ++i) {
    cased[i] = 'a';
    cased[16 + i] = 'A';
    // This row differs from the others and is printed, with "*" for the skipped row 0010; 0x7F
    // shows as a dot.
    cased[32 + i] = 0x7F;
  }
  out.clear();
  AppendHexDump(out, "c", 0, cased);
  EXPECT_EQ(out,
            "\nc\n(adr = 0, size = 30-48)"
            "\n 0000  61 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  *aaaaaaaaaaaaaaaa*"
            "\n*0020  7F 7F 7F 7F 7F 7F 7F 7F  7F 7F 7F 7F 7F 7F 7F 7F  *................*\n");
}

}  // namespace
}  // namespace compiler
