// Golden dumps: each case folder under golden/ holds the input file (built
// here from the samples, so a change to the builders shows as a changed
// input), the expected dump (expected.txt) and the expected damage and
// problem lines (expected.err; empty for a sound file).
// GOLDEN_UPDATE=1 rewrites all three.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/nax_layout.h"
#include "tests/naxdump/sample_files.h"
#include "tools/naxdump/dump.h"

namespace tests {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

fs::path GoldenDir() {
  const char* src = std::getenv("NALO_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests" / "naxdump" / "golden";
}

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& p) {
  const Bytes b = ReadBytes(p);
  return std::string(b.begin(), b.end());
}

void Write(const fs::path& p, const void* data, std::size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Damaged variants of the full sample, at named places.
Bytes Truncated() {
  Bytes b = FullProgram();
  b.resize(b.size() - 40);  // inside record 17, the ? of the procedure
  return b;
}

Bytes BadEntryType() {
  Bytes b = FullProgram();
  // Header 32, glossary length word, then "OFF" (10 bytes): X's type byte.
  b[format::kHeaderSize + 2 + 10] = 'Q';
  return b;
}

// Offset of record `n` in a sound compiled file.
std::size_t RecordAt(const Bytes& b, int n) {
  std::size_t at = format::LoadU32At(b, format::kFirstRecordAt);
  for (int i = 0; i < n; ++i) at += format::LoadU16At(b, at) + 2u;
  return at;
}

Bytes BadRecordFlags() {
  Bytes b = FullProgram();
  b[RecordAt(b, 3) + format::kSectionFlagsAt] |= 0x01;
  return b;
}

Bytes BadReferences() {
  Bytes b = FullProgram();
  const std::size_t do_sub = RecordAt(b, 14);
  format::StoreU32At(b, do_sub + format::kLabelWordAt,
                     format::LoadU32At(b, do_sub + format::kLabelWordAt) + 1);
  // Record 2 (X = 0.1): the second operand's word (local 0x0100) now
  // points inside the numeric entry; the first (X) past the glossary.
  const std::size_t assign = RecordAt(b, 2);
  const std::size_t ops = assign + format::kSectionsAt + 2 + 9;  // behind G and the numeric
  format::StoreU16At(b, ops + 5, 0xA000);
  format::StoreU16At(b, ops + 9, 0x0104);
  b[RecordAt(b, 9) + format::kZeroByteAt] = 7;                      // ENDIF's zero byte
  format::StoreU16At(b, RecordAt(b, 15) + format::kVerbCodeAt, 2);  // QUIT -> no verb
  return b;
}

struct Case {
  const char* name;
  std::function<Bytes()> make;
  tools::DumpForm form;
};

const Case kCases[] = {
    {"full", FullProgram, tools::DumpForm::kDetect},
    {"rel11", Rel11Program, tools::DumpForm::kDetect},
    {"pass1", Pass1File, tools::DumpForm::kDetect},
    {"truncated", Truncated, tools::DumpForm::kDetect},
    {"bad_entry_type", BadEntryType, tools::DumpForm::kDetect},
    {"bad_record_flags", BadRecordFlags, tools::DumpForm::kDetect},
    {"bad_references", BadReferences, tools::DumpForm::kDetect},
};

TEST(NaxdumpGolden, CasesMatchTheirStoredDumps) {
  const bool update = std::getenv("GOLDEN_UPDATE") != nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = GoldenDir() / c.name;
    const Bytes built = c.make();
    if (update) {
      fs::create_directories(dir);
      Write(dir / "input.nax", built.data(), built.size());
    }
    const Bytes input = ReadBytes(dir / "input.nax");
    ASSERT_EQ(input, built) << "stored input differs from the builders' output; "
                               "check the change, then regenerate with GOLDEN_UPDATE=1";
    std::string out, errors;
    const int rc = tools::DumpFile(input, c.form, out, errors);
    if (update) {
      Write(dir / "expected.txt", out.data(), out.size());
      Write(dir / "expected.err", errors.data(), errors.size());
    }
    EXPECT_EQ(out, ReadText(dir / "expected.txt"));
    EXPECT_EQ(errors, ReadText(dir / "expected.err"));
    EXPECT_EQ(rc, errors.empty() ? tools::kDumpSound : tools::kDumpDamaged);
  }
}

TEST(NaxdumpGolden, SoundSamplesAreSoundAndDamagedOnesAreNot) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out, errors;
    const int rc = tools::DumpFile(c.make(), c.form, out, errors);
    const std::string_view name = c.name;
    const bool sound = name == "full" || name == "rel11" || name == "pass1";
    EXPECT_EQ(rc, sound ? tools::kDumpSound : tools::kDumpDamaged);
    EXPECT_EQ(errors.empty(), sound);
  }
}

// Every cut of a sound file is damage: a message, a non-zero result, and the
// dump stops at a marked place.
TEST(NaxdumpDamage, EveryCutIsReported) {
  for (const Bytes& whole : {FullProgram(), Rel11Program()}) {
    for (std::size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      std::string out, errors;
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(tools::DumpFile(cut, tools::DumpForm::kCompiled, out, errors), tools::kDumpDamaged);
      EXPECT_FALSE(errors.empty());
      EXPECT_NE(out.find("*** damage at offset"), std::string::npos);
    }
  }
}

// A flip of any byte either leaves a file the dump calls sound or is
// reported; never a crash (the sanitizers watch), never a silent half dump.
TEST(NaxdumpDamage, EveryByteFlipIsSoundOrReported) {
  const Bytes whole = FullProgram();
  std::string clean_out, clean_errors;
  ASSERT_EQ(tools::DumpFile(whole, tools::DumpForm::kCompiled, clean_out, clean_errors),
            tools::kDumpSound);
  int reported = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    for (int flip : {0x01, 0x80, 0xFF}) {
      Bytes b = whole;
      b[i] = static_cast<std::uint8_t>(b[i] ^ flip);
      std::string out, errors;
      const int rc = tools::DumpFile(b, tools::DumpForm::kCompiled, out, errors);
      EXPECT_EQ(rc == tools::kDumpSound, errors.empty()) << i;
      if (rc != tools::kDumpSound) ++reported;
    }
  }
  EXPECT_GT(reported, 0);
}

TEST(NaxdumpDamage, WrongFormIsRefused) {
  std::string out, errors;
  EXPECT_EQ(tools::DumpFile(Pass1File(), tools::DumpForm::kCompiled, out, errors),
            tools::kDumpDamaged);
  EXPECT_NE(errors.find("1051"), std::string::npos) << errors;
  out.clear();
  errors.clear();
  EXPECT_EQ(tools::DumpFile(FullProgram(), tools::DumpForm::kPass1, out, errors),
            tools::kDumpDamaged);
  EXPECT_NE(errors.find("1051"), std::string::npos) << errors;
}

}  // namespace
}  // namespace tests
