// Benchmark of the low-level files on an in-memory DOS: reading a 4 MB text
// file line by line, searching it for a text that is not there, and writing
// it line by line, for the default buffer and buffers of their own. Prints
// the median of 7 runs of each in MB/s.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/lowfile.h"
#include "runtime/core/lowfile_test_host.h"

namespace {

using BenchHost = runtime::testing::PoolLowFileHost<12000>;

// Runs f seven times and returns the fourth of the sorted times, t[3], so one slow run cannot move
// the result. f must leave things ready for the next run; the callers here open and close their
// file inside it.
template <typename F>
double MedianSeconds(F&& f) {
  std::vector<double> t;
  for (int i = 0; i < 7; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  std::string text;
  // Each record is appended whole, so the text ends in "\r\n" and may run a little over 4 MB. i %
  // 70 varies the line length; even the longest line stays well under the 256 bytes of the read
  // buffer.
  for (int i = 0; text.size() < (4u << 20); ++i)
    text += "record " + std::to_string(i) + " " +
            std::string(static_cast<std::size_t>(i % 70), 'x') + "\r\n";
  const double mb = static_cast<double>(text.size()) / (1 << 20);
  // The empty optional leaves the buffer size to LowFiles and shows as 0 in the printed line.
  for (std::optional<std::int64_t> size :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(256),
        std::optional<std::int64_t>(1024), std::optional<std::int64_t>(8192)}) {
    platform::MemoryDos dos;
    dos.PutHostFile('C', "IN.TXT", text);
    BenchHost host(dos);
    runtime::FileLine line;
    runtime::LowFiles files(line, host);
    const auto open = [&](int mode, const char* path, bool create) {
      runtime::OpenRequest r;
      r.mode = mode;
      r.buffer_size = size;
      r.create = create;
      r.path = path;
      return *files.Open(r);
    };
    std::size_t lines = 0;
    const double read = MedianSeconds([&] {
      const int n = open(10, "C:\\IN.TXT", false);
      std::array<std::uint8_t, 256> out{};
      // Reset in every run, so the printed count is of one pass and not of seven.
      lines = 0;
      while (*files.LineRead(n, out) > 0) ++lines;
      files.Close(n);
    });
    const std::string needle = "not in the file";
    const double find = MedianSeconds([&] {
      const int n = open(10, "C:\\IN.TXT", false);
      (void)files.LineFind(n, {reinterpret_cast<const std::uint8_t*>(needle.data()), needle.size()},
                           true);
      files.Close(n);
    });
    const double write = MedianSeconds([&] {
      const int n = open(13, "C:\\OUT.TXT", true);
      std::size_t at = 0;
      while (at < text.size()) {
        // The text ends in '\n', so find succeeds for each at below its size; the + 1 keeps the
        // line end in the piece that is written.
        const std::size_t end = text.find('\n', at) + 1;
        (void)files.LineWrite(n,
                              {reinterpret_cast<const std::uint8_t*>(text.data() + at), end - at});
        at = end;
      }
      files.Close(n);
    });
    std::printf(
        "buffer %5lld: FLREAD %7.1f MB/s (%zu lines), FLFIND %7.1f MB/s, FLWRITE %7.1f MB/s\n",
        static_cast<long long>(size.value_or(0)), mb / read, lines, mb / find, mb / write);
  }
  return 0;
}
