// dos_bench: times the DOS services on real files and in memory.
//   dos_bench [runs] [entries]
// In a scratch directory of `entries` files (default 1000, lower-case host
// names plus one upper-case one) it times a full find-first/find-next walk,
// opening and closing a file by a name that is its host spelling and by one
// found through the directory listing, and 1 MB written and read back in
// 512-byte calls. Each figure is the median over the runs (default 7). The
// directory is timed fresh and again after it has been still long enough
// for its listing to be kept (a few seconds' wait).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/host_dos.h"
#include "platform/dos/memory_dos.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 512;
constexpr std::size_t kMegabyte = 1 << 20;
constexpr int kOpens = 200;

double MedianMicros(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void Report(const char* label, Dos& dos, int runs) {
  int found = 0;
  const double walk = MedianMicros(runs, [&] {
    FindData d;
    found = 0;
    for (DosError e = dos.FindFirst("*.*", 0, d); e == DosError::kOk; e = dos.FindNext(d)) ++found;
  });
  auto opens = [&](const char* name) {
    return MedianMicros(runs,
                        [&] {
                          for (int i = 0; i < kOpens; ++i) {
                            DosResult<int> h = dos.Open(name, Access::kRead);
                            if (h.ok()) (void)dos.Close(*h);
                          }
                        }) /
           kOpens;
  };
  const double upper = opens("UPPER.DAT");
  const double lower = opens("FILE7.DAT");
  std::vector<std::uint8_t> block(kBlock, 'x');
  const double write = MedianMicros(runs, [&] {
    DosResult<int> h = dos.Create("BIG.DAT");
    if (!h.ok()) return;
    for (std::size_t n = 0; n < kMegabyte; n += kBlock) (void)dos.Write(*h, block);
    (void)dos.Close(*h);
  });
  const double read = MedianMicros(runs, [&] {
    DosResult<int> h = dos.Open("BIG.DAT", Access::kRead);
    if (!h.ok()) return;
    while (*dos.Read(*h, block) == kBlock) {
    }
    (void)dos.Close(*h);
  });
  (void)dos.Delete("BIG.DAT");
  std::printf(
      "%-16s walk of %d entries %9.0f us | open+close: host spelling %6.1f us, "
      "through the listing %7.1f us | 1 MB in 512-byte calls: write %6.0f us, read %6.0f us\n",
      label, found, walk, upper, lower, write, read);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int entries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  char tmpl[] = "/tmp/dos_bench_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const std::string root = tmpl;
  MemoryDos memory;
  for (int i = 0; i < entries; ++i) {
    const std::string name = "file" + std::to_string(i) + ".dat";
    std::ofstream(root + "/" + name) << "x";
    memory.PutHostFile('C', name, "x");
  }
  std::ofstream(root + "/UPPER.DAT") << "x";
  memory.PutHostFile('C', "UPPER.DAT", "x");
  HostDosOptions options;
  options.drives.Map('C', root);
  DosResult<std::unique_ptr<HostDos>> host = MakeMappedDos(options);
  if (!host.ok()) return 1;
  Report("memory", memory, runs);
  Report("host, fresh", **host, runs);
  ::sleep(4);  // the listing is kept once the directory has been still
  Report("host, settled", **host, runs);
  std::filesystem::remove_all(root);
  return 0;
}
