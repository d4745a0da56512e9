// Whole-file reads and writes through the Dos interface.
#include "platform/dos/dos_files.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {
// Moves whole files through a handle that each function opens for itself and closes on every path
// after a successful open. Reading goes in blocks of 4096 bytes until a read returns zero bytes;
// writing is a single call.
constexpr std::size_t kChunk = 4096;
}  // namespace

DosResult<std::string> ReadWholeFile(Dos& dos, std::string_view path) {
  DosResult<int> h = dos.Open(path, Access::kRead);
  if (!h.ok()) return h.error();
  std::string out;
  std::array<std::uint8_t, kChunk> buf;
  for (;;) {
    DosResult<std::size_t> n = dos.Read(*h, buf);
    if (!n.ok()) {
      (void)dos.Close(*h);
      return n.error();
    }
    // A read shorter than the buffer does not end the loop; only zero bytes does.
    if (*n == 0) break;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
  if (DosError s = dos.Close(*h); s != DosError::kOk) return s;
  return out;
}

DosError WriteWholeFile(Dos& dos, std::string_view path, std::string_view contents) {
  DosResult<int> h = dos.Create(path);
  if (!h.ok()) return h.error();
  const auto* p = reinterpret_cast<const std::uint8_t*>(contents.data());
  DosResult<std::size_t> n = dos.Write(*h, std::span(p, contents.size()));
  // Closed before the write result is looked at, so a failed or short write still gives the handle
  // back. Those errors win over the one from closing.
  const DosError closed = dos.Close(*h);
  if (!n.ok()) return n.error();
  if (*n < contents.size()) return DosError::kDiskFull;
  return closed;
}

}  // namespace platform
