// Fuzz target: DOS names as callers type them. Each input line is one
// request, an operation letter followed by its path ("o" open, "w" open for
// writing with deny-all, "c" create, "n" create new, "d" delete, "r" rename
// with "|" between the names, "f" find-first/next, "g" and "s" get and set
// attributes, "m" and "x" make and remove a directory, "h" change
// directory, "p" full path, "k" current drive). It checks that nothing
// crashes, that full paths keep their "X:\" form, and that every handle
// opened can be closed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/memory_dos.h"

namespace {

// Requests per input; more only repeats what is already covered.
constexpr int kMaxRequests = 64;
// Entries one search may return before it is left.
constexpr int kMaxFound = 100;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform;
  MemoryDosOptions options;
  options.drives.push_back('D');
  options.capacity = 1 << 16;
  MemoryDos dos(std::move(options));
  dos.PutHostFile('C', "hello.prg", "? 1");
  dos.PutHostFile('C', "Long File Name.txt", "long");
  dos.PutHostFile('C', "DATA/cust.dbf", "cust");
  dos.PutHostFile('C', "DATA/Sub/.hidden", "h");
  dos.PutHostFile('D', "other.txt", "d");

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<int> handles;
  int requests = 0;
  while (!input.empty() && requests++ < kMaxRequests) {
    const std::size_t eol = input.find('\n');
    std::string_view line = input.substr(0, eol);
    input = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
    if (line.empty()) continue;
    const char op = line[0];
    const std::string_view path = line.substr(1);
    switch (op) {
      case 'o':
      case 'w':
      case 'c':
      case 'n': {
        DosResult<int> h = op == 'o'   ? dos.Open(path, Access::kRead)
                           : op == 'w' ? dos.Open(path, Access::kWrite, Share::kDenyAll)
                           : op == 'c' ? dos.Create(path)
                                       : dos.CreateNew(path);
        if (h.ok()) {
          Check(*h >= kFirstHandle && *h < kHandleTableSize);
          handles.push_back(*h);
          const std::uint8_t bytes[] = {'x', 'y'};
          (void)dos.Write(*h, bytes);
        }
        break;
      }
      case 'd':
        (void)dos.Delete(path);
        break;
      case 'r': {
        const std::size_t bar = path.find('|');
        (void)dos.Rename(path.substr(0, bar),
                         bar == std::string_view::npos ? std::string_view() : path.substr(bar + 1));
        break;
      }
      case 'f': {
        FindData d;
        int found = 0;
        for (DosError e = dos.FindFirst(path, attr::kDirectory | attr::kHidden, d);
             e == DosError::kOk && found < kMaxFound; e = dos.FindNext(d)) {
          Check(!d.name().empty() && d.name().size() <= 12);
          ++found;
        }
        break;
      }
      case 'g':
        (void)dos.GetAttributes(path);
        break;
      case 's':
        if (!path.empty()) {
          (void)dos.SetAttributes(path.substr(1), static_cast<std::uint8_t>(path[0]));
        }
        break;
      case 'm':
        (void)dos.MakeDirectory(path);
        break;
      case 'x':
        (void)dos.RemoveDirectory(path);
        break;
      case 'h':
        (void)dos.ChangeDirectory(path);
        break;
      case 'p': {
        DosResult<std::string> full = dos.FullPath(path);
        if (full.ok()) {
          Check(full->size() >= 3 && (*full)[0] >= 'A' && (*full)[0] <= 'Z' && (*full)[1] == ':' &&
                (*full)[2] == '\\');
        }
        break;
      }
      case 'k':
        (void)dos.SetCurrentDrive(path.empty() ? 0 : path[0] - 'A');
        break;
      default:
        break;
    }
  }
  for (int h : handles) Check(dos.Close(h) == DosError::kOk);
  Check(dos.OpenHandleCount() == 0);
  return 0;
}
