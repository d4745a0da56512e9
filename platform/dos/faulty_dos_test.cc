// Fault injection: nth-call and per-path faults, short writes, handles
// that remember their path, and counts.
#include "platform/dos/faulty_dos.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_files.h"
#include "platform/dos/memory_dos.h"

namespace platform {
namespace {

// These tests drive a FaultyDos over a MemoryDos and look at both sides: the results the wrapper
// returns and the state left in the memory Dos beneath it. Setup and final checks often go to
// memory_ directly, which bypasses armed faults and leaves the wrapper's call counts alone. The
// cases cover one-shot faults, lasting path faults, short writes, and a sweep that fails each
// DosOp in turn.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

class FaultyDosTest : public ::testing::Test {
 protected:
  FaultyDosTest() : faulty_(memory_) {
    memory_.PutHostFile('C', "DATA/CUST.DBF", "cust");
    memory_.PutHostFile('C', "DATA/CUST.NDX", "ndx");
    memory_.PutHostFile('C', "README", "readme");
    // Made on memory_, so the wrapper's kChangeDirectory count still starts at 0, as the sweep
    // over all operations needs.
    EXPECT_EQ(memory_.ChangeDirectory("\\DATA"), DosError::kOk);
  }
  // Must be declared before faulty_, which keeps a reference to it: members are built in this
  // order and destroyed in reverse.
  MemoryDos memory_;
  FaultyDos faulty_;
};

TEST_F(FaultyDosTest, NthCallFailsOnceWithTheChosenError) {
  // Only the second open matches nth; the fault is then removed, so the third goes through.
  faulty_.FailNth(DosOp::kOpen, 2, DosError::kTooManyOpenFiles);
  DosResult<int> a = faulty_.Open("CUST.DBF", Access::kRead);
  DosResult<int> b = faulty_.Open("CUST.DBF", Access::kRead);
  DosResult<int> c = faulty_.Open("CUST.DBF", Access::kRead);
  EXPECT_TRUE(a.ok());
  EXPECT_EQ(b.error(), DosError::kTooManyOpenFiles);
  EXPECT_TRUE(c.ok());
  // Failed calls count too: three were made, though only two reached memory_.
  EXPECT_EQ(faulty_.calls(DosOp::kOpen), 3);
  EXPECT_EQ(faulty_.fired(), 1);
  EXPECT_EQ(memory_.OpenHandleCount(), 2);  // the failed call never reached the Dos
  EXPECT_EQ(faulty_.Close(*a), DosError::kOk);
  EXPECT_EQ(faulty_.Close(*c), DosError::kOk);
}

TEST_F(FaultyDosTest, PathFaultsMatchFullNamesWildcardsAndHandles) {
  faulty_.FailPath(DosOp::kOpen, "C:\\DATA\\*.NDX", DosError::kAccessDenied);
  // Lower case and forward slashes still match, since the fault's path is resolved to the same
  // full form as the handle's.
  faulty_.FailPath(DosOp::kRead, "c:/data/cust.dbf", DosError::kGeneralFailure);
  const struct {
    std::string_view path;
    DosError open;
  } kCases[] = {
      {"CUST.NDX", DosError::kAccessDenied},
      {"C:\\DATA\\CUST.NDX", DosError::kAccessDenied},
      {"..\\DATA\\cust.ndx", DosError::kAccessDenied},
      {"CUST.DBF", DosError::kOk},
      {"\\README", DosError::kOk},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    DosResult<int> h = faulty_.Open(c.path, Access::kRead);
    // A successful result reports kOk as its error, so one comparison serves both outcomes.
    EXPECT_EQ(h.error(), c.open);
    if (h.ok()) {
      EXPECT_EQ(faulty_.Close(*h), DosError::kOk);
    }
  }
  // Reads fail on handles of CUST.DBF only, every time, duplicates too.
  EXPECT_EQ(ReadWholeFile(faulty_, "CUST.DBF").error(), DosError::kGeneralFailure);
  EXPECT_EQ(*ReadWholeFile(faulty_, "\\README"), "readme");
  DosResult<int> h = faulty_.Open("CUST.DBF", Access::kRead);
  ASSERT_TRUE(h.ok());
  DosResult<int> d = faulty_.Duplicate(*h);
  ASSERT_TRUE(d.ok());
  std::array<std::uint8_t, 4> buf;
  // The duplicate was never opened by name; it fails because Duplicate copied the path of the
  // original handle.
  EXPECT_EQ(faulty_.Read(*d, buf).error(), DosError::kGeneralFailure);
  EXPECT_EQ(faulty_.Close(*h), DosError::kOk);
  EXPECT_EQ(faulty_.Close(*d), DosError::kOk);
  // Path faults have nth 0 and never expire, so the read below succeeds only once they are
  // cleared.
  faulty_.Clear();
  EXPECT_EQ(*ReadWholeFile(faulty_, "CUST.DBF"), "cust");
}

TEST_F(FaultyDosTest, ShortWriteActsLikeAFullDisk) {
  faulty_.ShortWrite(2, 3);
  DosResult<int> h = faulty_.Create("OUT.TXT");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*faulty_.Write(*h, Bytes("first ")), 6u);
  // The limit of 3 cuts the 6 bytes of "second" to "sec"; with the 6 bytes before and 1 after, the
  // file ends up as the 10 bytes "first sec!".
  EXPECT_EQ(*faulty_.Write(*h, Bytes("second")), 3u);
  EXPECT_EQ(*faulty_.Write(*h, Bytes("!")), 1u);
  EXPECT_EQ(faulty_.Close(*h), DosError::kOk);
  EXPECT_EQ(memory_.HostFile('C', "DATA/OUT.TXT"), "first sec!");
  // WriteWholeFile turns the short count into kDiskFull.
  faulty_.ShortWrite(1, 0);
  EXPECT_EQ(WriteWholeFile(faulty_, "FULL.TXT", "data"), DosError::kDiskFull);
  // The file was created before its write came up short, so it exists and is empty; a missing file
  // would not compare equal to "".
  EXPECT_EQ(memory_.HostFile('C', "DATA/FULL.TXT"), "");
}

TEST_F(FaultyDosTest, EveryOperationCanFail) {
  for (std::size_t i = 0; i < kDosOpCount; ++i) {
    // With nth 0 and no path the fault matches every call of its operation, even those on handle
    // 5, which was never opened.
    faulty_.Add(DosFault{static_cast<DosOp>(i), DosError::kWriteProtect, 0, {}, {}});
  }
  FindData d;
  // The calls must stand in the order of DosOp, because the loop below uses one index for both the
  // result and the operation.
  DosError errors[] = {
      faulty_.Create("A").error(),
      faulty_.CreateNew("A").error(),
      faulty_.Open("CUST.DBF", Access::kRead).error(),
      faulty_.Read(5, {}).error(),
      faulty_.Write(5, {}).error(),
      faulty_.Seek(5, 0, SeekOrigin::kStart).error(),
      faulty_.Close(5),
      faulty_.Commit(5),
      faulty_.FileSize(5).error(),
      faulty_.GetStamp(5).error(),
      faulty_.SetStamp(5, {}),
      faulty_.Duplicate(5).error(),
      faulty_.Delete("CUST.DBF"),
      faulty_.Rename("CUST.DBF", "X.DBF"),
      faulty_.GetAttributes("CUST.DBF").error(),
      faulty_.SetAttributes("CUST.DBF", 0),
      faulty_.MakeDirectory("SUB"),
      faulty_.RemoveDirectory("SUB"),
      faulty_.FindFirst("*.*", 0, d),
      faulty_.FindNext(d),
      faulty_.SetCurrentDrive(2),
      faulty_.CurrentDirectory(2).error(),
      faulty_.ChangeDirectory("\\"),
      faulty_.FullPath("X").error(),
      faulty_.FreeSpace(-1).error(),
  };
  // An operation added to DosOp before kFreeSpace stops the build here until a call for it joins
  // the list.
  static_assert(std::size(errors) == kDosOpCount);
  for (std::size_t i = 0; i < kDosOpCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[i], DosError::kWriteProtect);
    // Exactly 1 also shows that resolving paths for the other operations is not counted under
    // kFullPath.
    EXPECT_EQ(faulty_.calls(static_cast<DosOp>(i)), 1);
  }
  // Nothing reached the wrapped Dos.
  EXPECT_EQ(memory_.HostNames('C', "DATA"), (std::vector<std::string>{"CUST.DBF", "CUST.NDX"}));
  // Drive 2 is C, counting from A as 0; the directory comes back without drive letter or leading
  // backslash.
  EXPECT_EQ(*memory_.CurrentDirectory(2), "DATA");
  // Calls without a fault pass through.
  EXPECT_EQ(faulty_.GetEnv("X"), std::nullopt);
  EXPECT_EQ(faulty_.Version(), std::make_pair(5, 0));
  EXPECT_EQ(faulty_.CurrentDrive(), 2);
  EXPECT_TRUE(faulty_.DriveExists(2));
}

}  // namespace
}  // namespace platform
