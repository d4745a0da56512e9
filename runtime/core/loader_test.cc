#include "runtime/core/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "format/bytes.h"
#include "format/nax_layout.h"
#include "platform/dos/faulty_dos.h"
#include "runtime/core/file_spec.h"
#include "runtime/core/glossary.h"
#include "runtime/core/test_host.h"
#include "runtime/core/test_program.h"

namespace runtime {
namespace {

using format::ErrorCode;
using format::VerbCode;
using testing::Op;
using testing::TestHost;
using testing::TestProgram;

class LoaderTest : public ::testing::Test {
 protected:
  format::Status Load(const std::vector<std::uint8_t>& bytes) {
    host_.PutFile("P.NAX", bytes);
    if (!host_.shared.initialised) host_.Initialise();
    std::memset(host_.area.data(), 0, host_.area.size());
    run_ = new (host_.area.data()) runtime::Run();
    run_->module = &host_.module;
    std::string_view rest;
    format::Status s = ParseFileSpec("P", {"NAX", 0, {}}, host_.dos, run_->program, rest);
    if (s.ok()) s = OpenProgram(*run_);
    if (s.ok()) s = LoadProgram(*run_);
    return s;
  }
  void TearDown() override {
    if (run_ != nullptr) ReleaseProgram(*run_);
  }
  TestHost host_;
  runtime::Run* run_ = nullptr;
};

std::vector<std::uint8_t> Minimal() {
  TestProgram p;
  p.Add(VerbCode::kQuit, {Op::Name("X")});
  return p.Build();
}

// A file of raw records behind a 32-byte header and empty blocks.
std::vector<std::uint8_t> RawFile(const std::vector<std::vector<std::uint8_t>>& records) {
  std::vector<std::uint8_t> f(format::kHeaderSize + 4, 0);
  f[0] = 'N';
  f[1] = 'X';
  f[2] = format::kVersion1;
  f[3] = format::kVersion2;
  format::StoreU16At(f, format::kGlossaryRequestAt, 128);
  format::StoreU16At(f, format::kReleaseMarkerAt, format::kReleaseMarker);
  format::StoreU32At(f, format::kFirstRecordAt, static_cast<std::uint32_t>(f.size()));
  for (const auto& r : records) f.insert(f.end(), r.begin(), r.end());
  f.push_back(0);
  f.push_back(0);
  format::StoreU32At(f, format::kFileSizeAt, static_cast<std::uint32_t>(f.size()));
  return f;
}

// A record of verb 9 with `extra` zero bytes of padding; length word n.
std::vector<std::uint8_t> Record(std::size_t extra, std::uint8_t flags = 0) {
  std::vector<std::uint8_t> r(format::kRecordHeadSize + extra, 0);
  format::StoreU16At(r, 0, static_cast<std::uint16_t>(r.size() - 2));
  r[format::kSectionFlagsAt] = flags;
  r[format::kVerbCodeAt] = 9;
  return r;
}

TEST_F(LoaderTest, LaysOutTheRunMemory) {
  const auto file = Minimal();
  ASSERT_LT(file.size(), 512u);  // a short file loads: the rest reads as zero
  ASSERT_TRUE(Load(file).ok());
  EXPECT_EQ(run_->getpool_size, 2248);
  EXPECT_EQ(run_->pool_free, 15190);
  // 8 bytes of VNAM "X": G = 10; extra 128 as requested.
  EXPECT_EQ(run_->global_glossary_size, 10);
  EXPECT_EQ(run_->glossary_size, 10 + 128);
  EXPECT_EQ(run_->getpool_at + run_->getpool_size, static_cast<int>(kRunPoolSize));
  EXPECT_EQ(run_->glossary_at + run_->glossary_size, run_->getpool_at);
  // Behind the global glossary: the empty operand and a free result slot.
  auto area = GlossaryArea(*run_);
  ASSERT_EQ(area.size(), 8u + 4u);
  EXPECT_EQ(area[8], '-');
  EXPECT_EQ(area[9], 'I');
  EXPECT_EQ(GlossaryName(*run_, 0x8100), "X");
  EXPECT_EQ(run_->first_instruction, format::LoadU32At(file, format::kFirstRecordAt));
}

TEST_F(LoaderTest, GetpoolRequests) {
  const struct {
    std::uint16_t request;
    int want;
  } kCases[] = {{0, 2248}, {5, 10}, {0xFFFF, 10}, {10, 10}, {3000, 3000}, {9000, 9000}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.request);
    auto file = Minimal();
    format::StoreU16At(file, format::kGetpoolRequestAt, c.request);
    ASSERT_TRUE(Load(file).ok());
    EXPECT_EQ(run_->getpool_size, c.want);
    EXPECT_EQ(run_->pool_free, 15190 - (c.want - 2248));
    ReleaseProgram(*run_);
  }
  // A request past free pool + 1,248 is cut to it, which leaves no glossary.
  auto file = Minimal();
  format::StoreU16At(file, format::kGetpoolRequestAt, 20000);
  EXPECT_EQ(Load(file).code(), ErrorCode::kGlobalGlossaryTooLarge);
  EXPECT_EQ(run_->getpool_size, 15190 + 1248);
}

TEST_F(LoaderTest, ShortHeaderHasNoGetpoolRequest) {
  TestProgram p(format::HeaderForm::kRel11);
  p.Add(VerbCode::kQuit);
  auto file = p.Build();
  ASSERT_NE(format::LoadU16At(file, format::kReleaseMarkerAt), 0xFFFF);
  ASSERT_TRUE(Load(file).ok());
  EXPECT_EQ(run_->getpool_size, 2248);
  EXPECT_EQ(run_->first_instruction, 16u + 2u + 2u);
}

TEST_F(LoaderTest, GlossaryRequests) {
  // 0 asks for 4,300 - G, at least 1,024.
  auto file = Minimal();
  format::StoreU16At(file, format::kGlossaryRequestAt, 0);
  ASSERT_TRUE(Load(file).ok());
  EXPECT_EQ(run_->glossary_size, 4300);
  ReleaseProgram(*run_);
  // A request beyond what the pool can give is cut to it.
  format::StoreU16At(file, format::kGlossaryRequestAt, 30000);
  ASSERT_TRUE(Load(file).ok());
  EXPECT_EQ(run_->glossary_size, 15190 - 1000);
  ReleaseProgram(*run_);
  // Negative and too small requests.
  format::StoreU16At(file, format::kGlossaryRequestAt, 0xFFFF);
  EXPECT_EQ(Load(file).code(), ErrorCode::kGlobalGlossaryTooLarge);
}

TEST_F(LoaderTest, CorruptHeadersGiveTheirCodes) {
  const auto good = RawFile({Record(0)});
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    ErrorCode want;
  };
  const Case kCases[] = {
      {"signature", 0, {'N', 'Y'}, ErrorCode::kInvalidNaxHeader},
      // Global glossary length: too large for the pool; leaving under 128 extra;
      // fitting but past the end of the file.
      {"glossary 14200", 32, {0x78, 0x37}, ErrorCode::kGlobalGlossaryTooLarge},
      {"glossary 14088", 32, {0x08, 0x37}, ErrorCode::kGlobalGlossaryTooLarge},  // 100 left
      {"glossary 3000", 32, {0xB8, 0x0B}, ErrorCode::kGlobalGlossaryReadError},
      // Procedure table count: over 2,400 bytes; past the end of the file.
      {"procedures 2412", 34, {0x6C, 0x09}, ErrorCode::kProcedureTableTooLarge},
      {"procedures 2400", 34, {0x60, 0x09}, ErrorCode::kProcedureTableReadError},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(Load(file).code(), c.want);
    ReleaseProgram(*run_);
  }
  EXPECT_EQ(Load({}).code(), ErrorCode::kInvalidNaxHeader);
}

TEST_F(LoaderTest, FetchChecksRecords) {
  auto file = RawFile({Record(0), Record(4097 - 14)});  // the second is 4,097 bytes
  ASSERT_TRUE(Load(file).ok());
  const std::uint32_t first = run_->first_instruction;
  ASSERT_TRUE(FetchRecord(*run_, first).ok());
  EXPECT_EQ(run_->record.verb, 9);
  EXPECT_EQ(FetchRecord(*run_, first + 14).code(), ErrorCode::kInstructionTooBig);
  EXPECT_EQ(FetchRecord(*run_, run_->instruction_end).code(), ErrorCode::kEndOfFile);
  EXPECT_EQ(FetchRecord(*run_, run_->instruction_end + 100).code(), ErrorCode::kEndOfFile);

  // A 4,096-byte record still fits (both windows as one).
  file = RawFile({Record(4096 - 14)});
  ASSERT_TRUE(Load(file).ok());
  ASSERT_TRUE(FetchRecord(*run_, run_->first_instruction).ok());
  EXPECT_EQ(run_->record.length, 4094);
  EXPECT_EQ(FetchRecord(*run_, run_->first_instruction + 4096).code(), ErrorCode::kNormalEnd);
}

TEST_F(LoaderTest, FetchRefusesBadHeads) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> record;
    ErrorCode want;
  };
  auto short_record = Record(0);
  format::StoreU16At(short_record, 0, 8);  // shorter than a head
  short_record.resize(10);
  auto no_room = Record(0, format::kHasSourceText);  // flag set, record ends at once
  auto text_past = Record(2, format::kHasSourceText);
  text_past[14] = 50;
  auto operands_past = Record(3, format::kHasOperandList);
  format::StoreU16At(operands_past, 14, 9);
  auto empty_operands = Record(2, format::kHasOperandList);
  const Case kCases[] = {
      {"short", short_record, ErrorCode::kInvalidInstructionFormat},
      {"no room for a section", no_room, ErrorCode::kInvalidInstructionFormat},
      {"source text past the end", text_past, ErrorCode::kInvalidInstructionFormat},
      {"operand section past the end", operands_past, ErrorCode::kInvalidInstructionFormat},
      {"operand section without count", empty_operands, ErrorCode::kInvalidInstructionFormat},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load(RawFile({c.record})).ok());
    EXPECT_EQ(FetchRecord(*run_, run_->first_instruction).code(), c.want);
    ReleaseProgram(*run_);
  }
}

TEST_F(LoaderTest, RecordNearAWindowEndNeedsOneRefill) {
  // The second record starts 10 bytes before the end of the first window.
  const std::size_t filler = kWindowSize - 10;
  auto file = RawFile({Record(filler - 14), Record(20)});
  ASSERT_TRUE(Load(file).ok());
  const std::uint32_t first = run_->first_instruction;
  ASSERT_TRUE(FetchRecord(*run_, first).ok());
  const Window used = run_->window_state[static_cast<std::size_t>(run_->window_last)];
  EXPECT_EQ(used.position, first);
  const std::uint32_t second = first + static_cast<std::uint32_t>(filler);
  ASSERT_TRUE(FetchRecord(*run_, second).ok());
  EXPECT_EQ(run_->record.length, 32);
  const Window refilled = run_->window_state[static_cast<std::size_t>(run_->window_last)];
  EXPECT_EQ(refilled.position, second);
  // The first window still serves the first record without a read.
  ASSERT_TRUE(FetchRecord(*run_, first).ok());
  EXPECT_EQ(run_->window_state[static_cast<std::size_t>(run_->window_last)].position, first);
}

// Decoded heads are kept by their place in the windows: records fetched
// again after other fills show their own heads (never those of another
// record decoded at the same place), and so does a program loaded again
// into the same run.
TEST_F(LoaderTest, RefetchedRecordsShowTheirOwnBytes) {
  const std::size_t filler = kWindowSize - 10;
  auto second = Record(20);
  second[format::kVerbCodeAt] = 43;
  ASSERT_TRUE(Load(RawFile({Record(filler - 14), second, Record(kWindowSize), Record(0)})).ok());
  const std::uint32_t first = run_->first_instruction;
  const std::uint32_t at_second = first + static_cast<std::uint32_t>(filler);
  const std::uint32_t at_last = at_second + 34 + format::kRecordHeadSize + kWindowSize;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(FetchRecord(*run_, first).ok());
    EXPECT_EQ(run_->record.verb, 9);
    EXPECT_EQ(run_->record.length, filler - 2);
    ASSERT_TRUE(FetchRecord(*run_, at_second).ok());
    EXPECT_EQ(run_->record.verb, 43);
    EXPECT_EQ(run_->record.length, 32);
    ASSERT_TRUE(FetchRecord(*run_, at_last).ok());  // refills a window
    EXPECT_EQ(run_->record.verb, 9);
    EXPECT_EQ(run_->record.length, format::kRecordHeadSize - 2);
  }

  // Another program at the same place, loaded into the same run.
  ReleaseProgram(*run_);
  auto other = Record(filler - 14);
  other[format::kVerbCodeAt] = 96;
  host_.PutFile("P.NAX", RawFile({other}));
  ASSERT_TRUE(OpenProgram(*run_).ok());
  ASSERT_TRUE(LoadProgram(*run_).ok());
  ASSERT_TRUE(FetchRecord(*run_, first).ok());
  EXPECT_EQ(run_->record.verb, 96);
  EXPECT_EQ(FetchRecord(*run_, at_second).code(), ErrorCode::kNormalEnd);
}

TEST_F(LoaderTest, FailingReadsGiveMappedCodes) {
  platform::FaultyDos faulty(host_.dos);
  host_.header.dos = &faulty;
  // A global glossary past the header buffer needs a read of its own.
  TestProgram big;
  for (int i = 0; i < 80; ++i) big.Name("NAME" + std::to_string(i));
  big.Add(VerbCode::kQuit);
  const auto big_file = big.Build();
  ASSERT_GT(big_file.size(), 600u);
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    int nth_read;
    platform::DosError error;
    std::uint8_t options;
    bool at_fetch;
    std::uint16_t want;
  } kCases[] = {
      {"header", Minimal(), 1, platform::DosError::kAccessDenied, 0, false, 29},
      {"glossary", big_file, 2, platform::DosError::kGeneralFailure, 0, false, 1066},
      // A read failing mid-run (the loader's two reads are the header's and
      // the one that finds the end of the short file): 31 is lowered to 30
      // without the timer option.
      {"fetch", Minimal(), 3, platform::DosError::kGeneralFailure, 0, true, 4031},
      {"fetch with timer", Minimal(), 3, platform::DosError::kGeneralFailure, 1, true, 4032},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    host_.header.options = c.options;
    host_.PutFile("P.NAX", c.file);
    faulty.Clear();
    faulty.FailNth(platform::DosOp::kRead, c.nth_read, c.error);
    format::Status s = Load(c.file);
    if (c.at_fetch) {
      EXPECT_TRUE(s.ok());
      if (s.ok()) s = FetchRecord(*run_, run_->first_instruction);
    }
    EXPECT_EQ(s.raw(), c.want);
    ReleaseProgram(*run_);
  }
  host_.header.options = 0;
  host_.header.dos = &host_.dos;
}

TEST_F(LoaderTest, FindsProcedures) {
  TestProgram p;
  p.Add(VerbCode::kQuit);
  const int proc = p.Add(VerbCode::kProcedure);
  p.Add(VerbCode::kReturn);
  p.Procedure("SHOWREC", proc);
  ASSERT_TRUE(Load(p.Build()).ok());
  std::array<std::uint8_t, 8> name{'S', 'H', 'O', 'W', 'R', 'E', 'C', 0};
  auto found = FindProcedure(*run_, name);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, run_->first_instruction + 14);
  name[6] = 0;
  EXPECT_EQ(FindProcedure(*run_, name).status().code(), ErrorCode::kProcedureNotFound);
}

TEST_F(LoaderTest, LinesShareOneOpenProgram) {
  ASSERT_TRUE(Load(Minimal()).ok());
  runtime::Run& first = *run_;
  const int entry = first.program_entry;
  EXPECT_EQ(host_.shared.files[static_cast<std::size_t>(entry - 1)].open_count, 1);
  EXPECT_EQ(host_.shared.files[static_cast<std::size_t>(entry - 1)].flags, kFileProgram);
  // A second run of the same file shares the entry and its handle.
  std::vector<std::uint8_t> area2(RunAreaSize());
  runtime::Run& second = *new (area2.data()) runtime::Run();
  second.module = &host_.module;
  std::string_view rest;
  ASSERT_TRUE(ParseFileSpec("P", {"NAX", 0, {}}, host_.dos, second.program, rest).ok());
  ASSERT_TRUE(OpenProgram(second).ok());
  EXPECT_EQ(second.program_entry, entry);
  EXPECT_EQ(second.program_handle, first.program_handle);
  EXPECT_EQ(host_.shared.files[static_cast<std::size_t>(entry - 1)].open_count, 2);
  ReleaseProgram(second);
  EXPECT_EQ(host_.shared.files[static_cast<std::size_t>(entry - 1)].open_count, 1);
  // 255 openers at most.
  host_.shared.files[static_cast<std::size_t>(entry - 1)].open_count = 255;
  EXPECT_EQ(OpenProgram(second).code(), ErrorCode::kTooManyOpeners);
  host_.shared.files[static_cast<std::size_t>(entry - 1)].open_count = 1;
}

}  // namespace
}  // namespace runtime
