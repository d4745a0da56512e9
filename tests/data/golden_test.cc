// Golden page dumps: each tests/data/golden/<case>/ holds input.txt (see
// golden_case.h) and expected.txt, the dump of every file the input makes.
// GOLDEN_UPDATE=1 rewrites expected.txt (check each changed line against the
// layout tables before committing) and refreshes the fuzz seeds made from
// the cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/data/data_dump.h"
#include "runtime/data/ndx_check.h"
#include "tests/data/golden_case.inc"

namespace runtime::data::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

fs::path SourceDir() {
  const char* src = std::getenv("NALO_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests" / "data";
}

TEST(DataGolden, EveryCaseMatchesItsDump) {
  const fs::path golden = SourceDir() / "golden";
  ASSERT_TRUE(fs::is_directory(golden)) << golden;
  const bool update = std::getenv("GOLDEN_UPDATE") != nullptr;
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(golden)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++cases;
    CaseFiles files = BuildCase(ReadText(entry.path() / "input.txt"));
    ASSERT_EQ(files.error, "");
    std::string dump;
    if (!files.table.empty()) dump += DumpTable(files.table);
    if (!files.memo.empty()) dump += DumpMemo(files.memo);
    if (!files.index.empty()) {
      // Every index a case makes is sound as well as matching its dump.
      IndexCheck check = CheckIndexFile(files.index);
      EXPECT_TRUE(check.status.ok()) << check.problem;
      dump += DumpIndex(files.index);
    }
    if (update) {
      std::ofstream(entry.path() / "expected.txt", std::ios::binary) << dump;
      if (!files.index.empty())
        WriteBytes(SourceDir() / "fuzz" / "ndx_open" / (name + ".ndx"), files.index);
      if (!files.table.empty())
        WriteBytes(SourceDir() / "fuzz" / "dbf_open" / (name + ".dbf"), files.table);
      continue;
    }
    EXPECT_EQ(dump, ReadText(entry.path() / "expected.txt"));
  }
  EXPECT_GE(cases, 5);
}

}  // namespace
}  // namespace runtime::data::testing
