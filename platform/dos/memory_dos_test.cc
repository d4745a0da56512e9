// What only MemoryDos does: the clock a test sets, the medium's capacity
// (free space and full-disk writes), and the host-side helpers.
#include "platform/dos/memory_dos.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

namespace platform {
namespace {

TEST(MemoryDosTest, ClockStandsWhereTheTestPutsIt) {
  MemoryDos dos;
  dos.SetClock(ClockReading{2026, 12, 22, 0, 1, 2, 3, 45});
  const ClockReading now = dos.Now();
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.weekday, 2);  // worked out from the date: a Tuesday
  EXPECT_EQ(now.hundredths, 45);
  EXPECT_EQ(dos.Now().second, 3);
  // New and written files take the clock's time.
  ASSERT_EQ(WriteWholeFile(dos, "A.TXT", "a"), DosError::kOk);
  FindData d;
  ASSERT_EQ(dos.FindFirst("A.TXT", 0, d), DosError::kOk);
  EXPECT_EQ(d.stamp(), PackStamp(2026, 12, 22, 1, 2, 2));
  dos.PutHostFile('C', "old.txt", "o", PackStamp(1985, 5, 5, 5, 5, 4));
  ASSERT_EQ(dos.FindFirst("OLD.TXT", 0, d), DosError::kOk);
  EXPECT_EQ(d.stamp(), PackStamp(1985, 5, 5, 5, 5, 4));
}

TEST(MemoryDosTest, FreeSpaceFollowsCapacityAndUse) {
  const struct {
    std::uint64_t capacity;
    std::uint16_t sectors_per_cluster, total_clusters;
  } kCases[] = {
      {1u << 20, 1, 2048},
      {32u << 20, 2, 32768},
      {2u << 30, 64, 0xFFFF},    // clusters capped, as DOS reports a big drive
      {1ull << 40, 64, 0xFFFF},  // the cluster stays within 16 bits of bytes
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.capacity);
    MemoryDosOptions o;
    o.capacity = c.capacity;
    MemoryDos dos(o);
    DosResult<DiskSpace> s = dos.FreeSpace(2);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->bytes_per_sector, 512);
    EXPECT_EQ(s->sectors_per_cluster, c.sectors_per_cluster);
    EXPECT_EQ(s->total_clusters, c.total_clusters);
    EXPECT_EQ(s->free_clusters, c.total_clusters);
  }
  MemoryDosOptions o;
  o.capacity = 1u << 20;
  MemoryDos dos(o);
  ASSERT_EQ(WriteWholeFile(dos, "BIG.DAT", std::string(4096, 'x')), DosError::kOk);
  EXPECT_EQ(dos.FreeSpace(-1)->free_clusters, 2048 - 8);
  EXPECT_EQ(dos.FreeSpace(-1)->free_bytes(), (1u << 20) - 4096);
  // A deleted file gives its room back, even while a handle keeps it open.
  DosResult<int> h = dos.Open("BIG.DAT", Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(dos.Delete("BIG.DAT"), DosError::kOk);
  EXPECT_EQ(dos.FreeSpace(-1)->free_clusters, 2048);
  const std::uint8_t more[] = {'m'};
  EXPECT_EQ(*dos.Write(*h, more), 1u);
  EXPECT_EQ(dos.FreeSpace(-1)->free_clusters, 2048);
  EXPECT_EQ(dos.Close(*h), DosError::kOk);
}

TEST(MemoryDosTest, AFullMediumShortensWrites) {
  MemoryDosOptions o;
  o.capacity = 10;
  MemoryDos dos(o);
  DosResult<int> h = dos.Create("F.DAT");
  ASSERT_TRUE(h.ok());
  const std::string data = "0123456789ABCDEF";
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  EXPECT_EQ(*dos.Write(*h, bytes.first(6)), 6u);
  EXPECT_EQ(*dos.Write(*h, bytes.subspan(6)), 4u);  // only 4 bytes were left
  EXPECT_EQ(*dos.Write(*h, bytes), 0u);
  // Overwriting takes no room.
  ASSERT_EQ(*dos.Seek(*h, 0, SeekOrigin::kStart), 0u);
  EXPECT_EQ(*dos.Write(*h, bytes.first(10)), 10u);
  // Extending by a zero-byte write fails when there is no room.
  ASSERT_EQ(*dos.Seek(*h, 20, SeekOrigin::kStart), 20u);
  EXPECT_EQ(dos.Write(*h, {}).error(), DosError::kDiskFull);
  EXPECT_EQ(dos.Close(*h), DosError::kOk);
  EXPECT_EQ(dos.HostFile('C', "F.DAT"), "0123456789");
  EXPECT_EQ(WriteWholeFile(dos, "G.DAT", "g"), DosError::kDiskFull);
  dos.SetCapacity(100);
  EXPECT_EQ(WriteWholeFile(dos, "G.DAT", "g"), DosError::kOk);
}

TEST(MemoryDosTest, AttributeTableHoldsOnlyWhatDiffersFromTheDefault) {
  MemoryDos dos;
  for (std::size_t i = 0; i <= kMaxAttributeEntries; ++i) {
    dos.PutHostFile('C', "P" + std::to_string(i), "p");
  }
  for (std::size_t i = 0; i < kMaxAttributeEntries; ++i) {
    ASSERT_EQ(dos.SetAttributes("P" + std::to_string(i), attr::kHidden), DosError::kOk) << i;
  }
  const std::string last = "P" + std::to_string(kMaxAttributeEntries);
  EXPECT_EQ(dos.SetAttributes(last, attr::kHidden), DosError::kInsufficientMemory);
  // The default attributes take no entry, so files are still made and set.
  EXPECT_EQ(dos.SetAttributes(last, attr::kArchive), DosError::kOk);
  EXPECT_EQ(dos.SetAttributes(last, attr::kReadOnly | attr::kArchive), DosError::kOk);
  for (const char* name : {"NEW1", "NEW2", "NEW3"}) {
    DosResult<int> h = dos.Create(name);
    ASSERT_TRUE(h.ok()) << name;
    EXPECT_EQ(dos.Close(*h), DosError::kOk);
  }
  EXPECT_EQ(dos.Create("HID", attr::kHidden).error(), DosError::kInsufficientMemory);
  // Back to the default, or deleted, a file gives its entry up.
  ASSERT_EQ(dos.SetAttributes("P0", attr::kArchive), DosError::kOk);
  EXPECT_EQ(dos.SetAttributes(last, attr::kSystem), DosError::kOk);
  EXPECT_EQ(*dos.GetAttributes(last), attr::kSystem);
  EXPECT_EQ(dos.Delete("P1"), DosError::kOk);
  DosResult<int> h = dos.Create("HID", attr::kHidden);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.Close(*h), DosError::kOk);
  EXPECT_EQ(*dos.GetAttributes("HID"), attr::kHidden | attr::kArchive);
}

TEST(MemoryDosTest, OptionsAndHostHelpers) {
  MemoryDosOptions o;
  o.drives = "ACz";
  o.current_drive = 0;
  o.version = {3, 30};
  o.environment = {"NOEQUALS", "A=1", "a=2"};
  MemoryDos dos(o);
  EXPECT_TRUE(dos.DriveExists(0));
  EXPECT_FALSE(dos.DriveExists(1));
  EXPECT_TRUE(dos.DriveExists(25));
  EXPECT_EQ(dos.CurrentDrive(), 0);
  EXPECT_EQ(dos.Version(), std::make_pair(3, 30));
  EXPECT_EQ(dos.GetEnv("a"), "1");  // the first of a name wins
  EXPECT_EQ(dos.GetEnv("NOEQUALS"), std::nullopt);
  dos.PutHostFile('z', "Dir/Sub/file.txt", "f");
  EXPECT_EQ(dos.HostNames('Z', "Dir"), std::vector<std::string>{"Sub"});
  EXPECT_EQ(dos.HostNames('Z', "none"), std::vector<std::string>{});
  EXPECT_EQ(dos.HostFile('Z', "Dir/Sub/file.txt"), "f");
  EXPECT_EQ(dos.HostFile('Z', "Dir/Sub"), std::nullopt);
  EXPECT_EQ(*ReadWholeFile(dos, "Z:\\DIR\\SUB\\FILE.TXT"), "f");
  EXPECT_EQ(ReadWholeFile(dos, "B:\\X").error(), DosError::kInvalidDrive);
}

}  // namespace
}  // namespace platform
