// Fuzz target: any file contents read through the line-mode window with
// any buffer size, by a program of line reads, searches and seeks taken
// from the input; every result must equal the whole-file reference, and
// nothing may be read or written outside a buffer.
//
// Input: byte 0 the buffer (default, 256, 512, 768, 1024, 3000 bytes),
// byte 1 the number of operations, then 4 bytes per operation (kind, a, b,
// c), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos/memory_dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/lowfile.h"
#include "runtime/core/lowfile_test_host.h"
#include "runtime/core/lowfile_reference.h"

namespace {

using FuzzHost = runtime::testing::PoolLowFileHost<6000>;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr std::int64_t kSizes[] = {0, 256, 512, 768, 1024, 3000};
  const std::int64_t buffer = kSizes[data[0] % 6];
  const std::size_t ops = data[1] % 65;
  if (size < 2 + 4 * ops) return 0;
  const std::uint8_t* op = data + 2;
  const std::string file(reinterpret_cast<const char*>(data + 2 + 4 * ops), size - 2 - 4 * ops);

  platform::MemoryDos dos;
  dos.PutHostFile('C', "F.TXT", file);
  FuzzHost host(dos);
  runtime::FileLine line;
  runtime::LowFiles files(line, host);
  runtime::OpenRequest r;
  r.mode = 10;
  if (buffer != 0) r.buffer_size = buffer;
  r.path = "C:\\F.TXT";
  auto n = files.Open(r);
  Check(n.ok() && *n == 5);

  std::size_t pos = 0;
  for (std::size_t i = 0; i < ops; ++i, op += 4) {
    const int a = op[1], b = op[2], c = op[3];
    switch (op[0] % 4) {
      case 0: {
        std::array<std::uint8_t, 256> out{};
        auto got = files.LineRead(5, out);
        Check(got.ok());
        const std::string want = runtime::reference::NextLine(file, pos);
        Check(std::string(reinterpret_cast<const char*>(out.data()), *got) == want);
        break;
      }
      case 1: {
        std::string text;
        const std::size_t len = static_cast<std::size_t>(a % 40 + 1);
        if (!file.empty() && (op[0] & 0x10) != 0) {
          text = file.substr(static_cast<std::size_t>(b * 256 + c) % file.size(), len);
        } else {
          text = std::string(len, static_cast<char>('a' + c % 3));
        }
        const bool fold = (op[0] & 0x20) != 0;
        auto col = files.LineFind(
            5, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, fold);
        Check(col.ok());
        const runtime::reference::Found want = runtime::reference::Find(file, pos, text, fold);
        Check(*col == want.column);
        pos = want.position;
        break;
      }
      case 2: {
        const auto to =
            static_cast<std::int64_t>(static_cast<std::size_t>(a * 256 + b) % (file.size() + 10));
        auto p = files.Seek(5, to, 0);
        Check(p.ok() && *p == static_cast<std::uint32_t>(to));
        pos = static_cast<std::size_t>(to);
        break;
      }
      default: {
        // From the end: the first 0x1A of the last 512 bytes, else the size.
        const std::size_t from = file.size() > 512 ? file.size() - 512 : 0;
        const std::size_t mark = file.find('\x1A', from);
        const std::size_t end = mark == std::string::npos ? file.size() : mark;
        const std::int64_t back = a % 8;
        auto p = files.Seek(5, -back, 2);
        if (back > static_cast<std::int64_t>(end)) {
          Check(!p.ok());
        } else {
          Check(p.ok() && *p == end - static_cast<std::size_t>(back));
          pos = *p;
        }
        break;
      }
    }
    Check(files.slot(5)->position == pos);
  }
  files.CloseAll();
  return 0;
}
