// Golden file comparison for the update utility's tests: the expected text
// lives in tests/update/golden/<case>/<file>. With GOLDEN_UPDATE=1 the
// files are written instead (regenerate only on purpose and read the diff).
#ifndef TESTS_UPDATE_GOLDEN_H_
#define TESTS_UPDATE_GOLDEN_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace update_tests {

inline std::filesystem::path GoldenPath(const std::string& test_case, const std::string& file) {
  const char* root = std::getenv("NALO_SOURCE_DIR");
  std::filesystem::path base = root ? root : ".";
  return base / "tests" / "update" / "golden" / test_case / file;
}

inline void ExpectGolden(const std::string& test_case, const std::string& file,
                         const std::string& actual) {
  auto path = GoldenPath(test_case, file);
  const char* update = std::getenv("GOLDEN_UPDATE");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path;
  std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(actual, want) << "golden file " << path;
}

}  // namespace update_tests

#endif  // TESTS_UPDATE_GOLDEN_H_
