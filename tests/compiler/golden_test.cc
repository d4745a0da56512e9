// Golden tests of whole compiles: every case folder's input files go into
// an in-memory DOS, the compiler runs with the case's arguments, and the
// exit status, console text and every file left behind (listings as text,
// compiled files through naxdump, plus their bytes in hexadecimal where
// the case asks for it with a `bytes` file) must equal expected.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "platform/dos/memory_dos.h"
#include "tools/naxdump/dump.h"

namespace {

namespace fs = std::filesystem;

// The environment variable wins over the path built in, so the same binary can run against another
// source tree.
fs::path CasesDir() {
  const char* src = std::getenv("NALO_SOURCE_DIR");
  return fs::path(src ? src : NALO_SOURCE_DIR_DEFAULT) / "tests" / "compiler" / "cases";
}

// Binary mode keeps line ends and control bytes as they are, since the results are compared byte
// for byte. A file that cannot be opened gives an empty string and no error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The length is tested first because the unsigned subtraction would wrap for a shorter string.
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[32];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(buf, sizeof buf, "%04zX ", i);
      out += buf;
    }
    // Without the cast a byte from 80 up could be sign-extended and print as eight digits.
    std::snprintf(buf, sizeof buf, " %02X", static_cast<unsigned char>(bytes[i]));
    out += buf;
    if (i % 16 == 15 || i + 1 == bytes.size()) out += '\n';
  }
  return out;
}

// Builds the whole text that is compared with expected.txt. The names `args`, `bytes` and
// `expected.txt` steer the case and stay off the DOS disk; any other entry is put on drive C as an
// input.
std::string RunCase(const fs::path& dir) {
  platform::MemoryDos dos;
  std::set<std::string> inputs;
  std::vector<std::string> args;
  bool want_bytes = false;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "expected.txt") continue;
    // Only its presence counts; the content is not read.
    if (name == "bytes") {
      want_bytes = true;
      continue;
    }
    if (name == "args") {
      std::istringstream in(ReadFile(e.path()));
      for (std::string line; std::getline(in, line);) {
        // getline removes just the line feed, so the carriage return of a CR LF file would end up
        // in the argument. An empty line still counts as an empty argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        args.push_back(line);
      }
      continue;
    }
    // Remembered so that files under an input's name are left out of the result below.
    inputs.insert(name);
    dos.PutHostFile('C', name, ReadFile(e.path()));
  }
  std::string console;
  const int status =
      compiler::RunCompiler(dos, args, [&console](std::string_view t) { console += t; });
  std::string out = "exit " + std::to_string(status) + "\n--- console\n" + console;
  for (const std::string& name : dos.HostNames('C', "")) {
    if (inputs.count(name) != 0) continue;
    const std::string bytes = dos.HostFile('C', name).value_or("");
    if (EndsWith(name, ".NAX")) {
      std::string dump, errors;
      // A view into `bytes`, so that string must stay unchanged while the dump runs.
      const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size());
      tools::DumpFile(file, tools::DumpForm::kCompiled, dump, errors);
      out += "--- naxdump " + name + "\n" + dump;
      // Dump errors become part of the compared text, so an unreadable program shows up as a
      // difference.
      if (!errors.empty()) out += "--- naxdump errors\n" + errors;
      if (want_bytes) out += "--- bytes " + name + "\n" + Hex(bytes);
    } else {
      out += "--- file " + name + "\n" + bytes;
    }
  }
  return out;
}

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, MatchesExpected) {
  const fs::path dir = CasesDir() / GetParam();
  const std::string got = RunCase(dir);
  const fs::path expected = dir / "expected.txt";
  // Any value of the variable switches this on, even 0. The result is written and the test ends
  // without comparing.
  if (std::getenv("GOLDEN_UPDATE") != nullptr) {
    std::ofstream(expected, std::ios::binary) << got;
    return;
  }
  // Needed because ReadFile would return an empty string for a missing file and the failure would
  // look like a wrong result.
  ASSERT_TRUE(fs::exists(expected)) << "no expected.txt; run with GOLDEN_UPDATE=1 and check it";
  EXPECT_EQ(got, ReadFile(expected));
}

// Runs while tests are being registered, before any assertion could report a problem; a missing
// folder therefore gives an empty list instead of the exception directory_iterator would throw.
std::vector<std::string> Cases() {
  std::vector<std::string> names;
  if (fs::exists(CasesDir())) {
    for (const auto& e : fs::directory_iterator(CasesDir())) {
      if (e.is_directory()) names.push_back(e.path().filename().string());
    }
  }
  // Directory order is unspecified; sorting keeps the test order the same everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

// The folder name becomes the test name, and GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace

namespace {

// Every example program compiles without a diagnostic; procedure files of
// the examples folder are found by SET PROCEDURE TO and the search.
TEST(ExamplesTest, CompileWithoutDiagnostics) {
  // Three steps up from tests/compiler/cases lead to the source root.
  const fs::path dir = CasesDir().parent_path().parent_path().parent_path() / "examples";
  ASSERT_TRUE(fs::exists(dir));
  platform::MemoryDos dos;
  std::vector<std::string> mains;
  // All files are on the disk before the first compile, so a main program finds its procedure
  // files whatever the directory order.
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!EndsWith(name, ".prg")) continue;
    // Upper case comes after the ".prg" test, which is case-sensitive. The cast matters because
    // toupper is undefined for negative values.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    dos.PutHostFile('C', name, ReadFile(e.path()));
    mains.push_back(name);
  }
  for (const std::string& name :
       {std::string("HELLO.PRG"), std::string("GUESTBK.PRG"), std::string("BULLETIN.PRG")}) {
    SCOPED_TRACE(name);
    // Tells a renamed or missing example apart from one that fails to compile.
    ASSERT_NE(std::find(mains.begin(), mains.end(), name), mains.end());
    std::string console;
    const int status = compiler::RunCompiler(dos, std::vector<std::string>{name},
                                             [&console](std::string_view t) { console += t; });
    EXPECT_EQ(status, 0) << console;
    EXPECT_NE(console.find("-- End of compile --"), std::string::npos) << console;
    EXPECT_EQ(console.find("Errors reported"), std::string::npos) << console;
  }
}

}  // namespace
