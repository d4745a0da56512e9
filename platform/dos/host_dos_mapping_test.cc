// HostDos files used many times are served through a shared mapping: what
// a caller sees must stay what read and write calls would give, whoever
// else writes, grows or shortens the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos_test_env.h"
#include "platform/dos/file_mapping.h"
#include "platform/dos/host_dos.h"

namespace platform {
namespace {

constexpr std::size_t kPage = 4096;

class HostDosMappingTest : public ::testing::Test {
 protected:
  HostDos& dos() { return env_.dos(); }
  std::string HostPath(const std::string& name) { return env_.Root('C') + "/" + name; }

  // A file of `size` bytes, byte i = i % 251, opened read/write and used
  // often enough to be mapped.
  int OpenUsed(const std::string& name, std::size_t size) {
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i % 251);
    env_.Put('C', name, contents);
    DosResult<int> h = dos().Open(name, Access::kReadWrite);
    EXPECT_TRUE(h.ok());
    for (int i = 0; i < 40; ++i) {
      std::uint8_t b = 0;
      ReadAt(*h, static_cast<std::uint32_t>(i * 7 % 64), std::span(&b, 1));
    }
    return *h;
  }

  std::size_t ReadAt(int h, std::uint32_t position, std::span<std::uint8_t> out) {
    EXPECT_TRUE(dos().Seek(h, static_cast<std::int32_t>(position), SeekOrigin::kStart).ok());
    DosResult<std::size_t> n = dos().Read(h, out);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : 0;
  }
  std::size_t WriteAt(int h, std::uint32_t position, std::string_view text) {
    EXPECT_TRUE(dos().Seek(h, static_cast<std::int32_t>(position), SeekOrigin::kStart).ok());
    DosResult<std::size_t> n =
        dos().Write(h, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : 0;
  }
  std::string Outside(const std::string& name, off_t position, std::size_t n) {
    const int fd = ::open(HostPath(name).c_str(), O_RDONLY);
    std::string out(n, '\0');
    const ssize_t got = ::pread(fd, out.data(), n, position);
    ::close(fd);
    out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return out;
  }
  void OutsideWrite(const std::string& name, off_t position, std::string_view text) {
    const int fd = ::open(HostPath(name).c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), position), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  void OutsideTruncate(const std::string& name, off_t size) {
    ASSERT_EQ(::truncate(HostPath(name).c_str(), size), 0);
  }

  HostEnv env_;
};

TEST_F(HostDosMappingTest, WritesOnEitherSideAreSeenAtOnce) {
  const int h = OpenUsed("T.DBF", 3 * kPage);
  // In place through the handle: another reader sees it before any close.
  // (a word, stored through the mapping; a record, written by a call).
  EXPECT_EQ(WriteAt(h, 5000, "RECORD"), 6u);
  EXPECT_EQ(Outside("T.DBF", 5000, 6), "RECORD");
  const std::string record(100, 'r');
  EXPECT_EQ(WriteAt(h, 6003, record), record.size());
  EXPECT_EQ(Outside("T.DBF", 6003, record.size()), record);
  EXPECT_EQ(Outside("T.DBF", 6002, 1), std::string(1, static_cast<char>(6002 % 251)));
  // Another writer: the handle's next read sees it.
  OutsideWrite("T.DBF", 100, "OTHER");
  std::uint8_t buf[5];
  ASSERT_EQ(ReadAt(h, 100, buf), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "OTHER");
  // A prefetch hint, inside or past the end or on no open handle, moves
  // nothing and faults nowhere.
  ASSERT_TRUE(dos().Seek(h, 123, SeekOrigin::kStart).ok());
  for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{3 * kPage - 8}, std::uint64_t{1} << 40})
    dos().Prefetch(h, at, 300);
  dos().Prefetch(250, 0, 64);
  DosResult<std::uint32_t> still = dos().Seek(h, 0, SeekOrigin::kCurrent);
  ASSERT_TRUE(still.ok());
  EXPECT_EQ(*still, 123u);
  // Reads that reach past the end give the short count a read gives.
  std::uint8_t tail[16];
  EXPECT_EQ(ReadAt(h, 3 * kPage - 4, tail), 4u);
  EXPECT_EQ(ReadAt(h, 3 * kPage + 100, tail), 0u);
  EXPECT_EQ(dos().Close(h), DosError::kOk);
}

TEST_F(HostDosMappingTest, GrowthAtTheEndIsReadBackWhereverItWasWritten) {
  const int h = OpenUsed("G.DBF", 600);
  // Appends (one record and an end byte, as APPEND BLANK writes them), then
  // in-place rewrites of the new records, past the room first mapped too.
  const std::size_t record = 4000;
  const std::string blank(record, ' ');
  std::uint32_t end = 600;
  for (int i = 0; i < 2600; ++i) {
    ASSERT_EQ(WriteAt(h, end, blank + "\x1a"), record + 1);
    const std::string mark = "R" + std::to_string(i);
    ASSERT_EQ(WriteAt(h, end, mark), mark.size());
    end += static_cast<std::uint32_t>(record);
  }
  struct stat st;
  ASSERT_EQ(::stat(HostPath("G.DBF").c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), end + 1u);
  for (int i : {0, 1, 2047, 2599}) {
    const std::string mark = "R" + std::to_string(i);
    std::vector<std::uint8_t> buf(mark.size());
    ASSERT_EQ(ReadAt(h, 600 + static_cast<std::uint32_t>(i * record), buf), mark.size());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), mark);
    EXPECT_EQ(Outside("G.DBF", 600 + i * static_cast<off_t>(record), mark.size()), mark);
  }
  EXPECT_EQ(Outside("G.DBF", end, 1), "\x1a");
  EXPECT_EQ(dos().Close(h), DosError::kOk);
}

TEST_F(HostDosMappingTest, AFileShortenedByAnotherProgramGivesShortReadsNotAFault) {
  const int h = OpenUsed("S.DBF", 8 * kPage);
  std::uint8_t buf[64];
  ASSERT_EQ(ReadAt(h, 6 * kPage, buf), sizeof buf);
  for (const off_t size : {off_t{2 * kPage}, off_t{0}}) {
    SCOPED_TRACE(size);
    OutsideTruncate("S.DBF", size);
    EXPECT_EQ(ReadAt(h, 6 * kPage, buf), 0u);
    EXPECT_EQ(ReadAt(h, 2 * kPage - 10, buf), size == 0 ? 0u : 10u);
  }
  // The file works on as a read and write call would have it.
  EXPECT_EQ(WriteAt(h, 5 * kPage, "AFTER"), 5u);
  EXPECT_EQ(Outside("S.DBF", 5 * kPage, 5), "AFTER");
  ASSERT_EQ(ReadAt(h, 5 * kPage, std::span(buf, 5)), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "AFTER");
  EXPECT_EQ(dos().Close(h), DosError::kOk);
}

TEST_F(HostDosMappingTest, AWriteIntoAShortenedFileIsStoredNotLost) {
  const int h = OpenUsed("W.DBF", 8 * kPage);
  OutsideTruncate("W.DBF", kPage);
  EXPECT_EQ(WriteAt(h, 6 * kPage, "KEPT"), 4u);
  EXPECT_EQ(Outside("W.DBF", 6 * kPage, 4), "KEPT");
  EXPECT_EQ(dos().Close(h), DosError::kOk);
}

TEST_F(HostDosMappingTest, AShorteningByAnotherHandleIsExactEvenInsideAPage) {
  // Shortened through the same Dos (a truncating open, a zero-byte write):
  // the mapped handle's reads end exactly at the new end.
  const int h = OpenUsed("P.DBF", 3 * kPage);
  DosResult<int> other = dos().Open("P.DBF", Access::kReadWrite);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(dos().Seek(*other, 100, SeekOrigin::kStart).ok());
  ASSERT_TRUE(dos().Write(*other, {}).ok());
  std::uint8_t buf[32];
  EXPECT_EQ(ReadAt(h, 200, buf), 0u);
  EXPECT_EQ(ReadAt(h, 90, buf), 10u);
  // Create over the open file cuts it to nothing.
  DosResult<int> made = dos().Create("P.DBF");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(ReadAt(h, 50, buf), 0u);
  for (int x : {h, *other, *made}) EXPECT_EQ(dos().Close(x), DosError::kOk);
}

TEST_F(HostDosMappingTest, InPlaceWritesMoveTheModificationTimeAndKeepASetStamp) {
  const int h = OpenUsed("M.DBF", 2 * kPage);
  const DosStamp old{static_cast<std::uint16_t>(20 << 9 | 3 << 5 | 4),
                     static_cast<std::uint16_t>(5 << 11 | 6 << 5 | 7)};
  ASSERT_EQ(dos().SetStamp(h, old), DosError::kOk);
  EXPECT_EQ(WriteAt(h, 10, "NEW"), 3u);
  DosResult<DosStamp> after = dos().GetStamp(h);
  ASSERT_TRUE(after.ok());
  EXPECT_NE(*after, old);
  // A write followed by setting the stamp back (the open marks) keeps it.
  EXPECT_EQ(WriteAt(h, 12, "W"), 1u);
  ASSERT_EQ(dos().SetStamp(h, old), DosError::kOk);
  EXPECT_EQ(dos().Close(h), DosError::kOk);
  struct stat st;
  ASSERT_EQ(::stat(HostPath("M.DBF").c_str(), &st), 0);
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2000);
}

TEST_F(HostDosMappingTest, ReadOnlyHandlesStillRefuseWrites) {
  env_.Put('C', "R.DBF", std::string(2 * kPage, 'r'));
  DosResult<int> h = dos().Open("R.DBF", Access::kRead);
  ASSERT_TRUE(h.ok());
  std::uint8_t b[8];
  for (int i = 0; i < 40; ++i) ReadAt(*h, 8, b);
  EXPECT_EQ(dos().Write(*h, std::span<const std::uint8_t>(b, 8)).error(), DosError::kAccessDenied);
  EXPECT_EQ(Outside("R.DBF", 8, 8), "rrrrrrrr");
  EXPECT_EQ(dos().Close(*h), DosError::kOk);
}

TEST(FileMappingTest, AFileThatRefusesMappingIsLeftToCallsAndTakesNoRoom) {
  // A pipe cannot be mapped; hundreds of refusals (more than the handler's
  // table holds) and unmapped mappings leave room for a real one.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  TempDir dir;
  const int fd = ::open((dir.path() + "/f").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kPage), 0);
  for (int i = 0; i < 600; ++i) {
    FileMapping refused;
    EXPECT_FALSE(refused.Map(pipe_fds[0], false, kPage));
    EXPECT_FALSE(refused.mapped());
    FileMapping made;
    ASSERT_TRUE(made.Map(fd, true, kPage)) << i;
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ::close(fd);
}

TEST(FileMappingDeathTest, FaultsOutsideTheFilesStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the handler in place (a mapping made), a bus fault elsewhere and a
  // sent SIGBUS keep their effect.
  TempDir dir;
  const std::string path = dir.path() + "/f";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 2 * kPage), 0);
  FileMapping guarded;
  ASSERT_TRUE(guarded.Map(fd, true, 2 * kPage));
  EXPECT_DEATH(
      {
        void* p = ::mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) ::_exit(0);
        if (::ftruncate(fd, 0) != 0) ::_exit(0);
        volatile const std::uint8_t* q = static_cast<const std::uint8_t*>(p);
        (void)q[kPage];
        ::_exit(0);
      },
      "");
  EXPECT_DEATH(::raise(SIGBUS), "");
  guarded.Unmap();
  ::close(fd);
}

}  // namespace
}  // namespace platform
