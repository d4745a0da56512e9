// Small helpers shared by this folder's tests and fuzz targets: whole-file
// reads and writes through a Dos.
#ifndef RUNTIME_DATA_TEST_UTIL_H_
#define RUNTIME_DATA_TEST_UTIL_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace runtime::data::testing {

inline std::vector<std::uint8_t> ReadAll(platform::Dos& dos, int handle) {
  auto size = dos.FileSize(handle);
  std::vector<std::uint8_t> out(size.ok() ? *size : 0);
  if (!dos.Seek(handle, 0, platform::SeekOrigin::kStart).ok()) return {};
  std::size_t done = 0;
  while (done < out.size()) {
    auto n = dos.Read(handle, std::span(out).subspan(done));
    if (!n.ok() || *n == 0) break;
    done += *n;
  }
  out.resize(done);
  return out;
}

inline bool WriteAll(platform::Dos& dos, int handle, std::span<const std::uint8_t> bytes) {
  if (!dos.Seek(handle, 0, platform::SeekOrigin::kStart).ok()) return false;
  auto n = dos.Write(handle, bytes);
  if (!n.ok() || *n != bytes.size()) return false;
  return dos.Write(handle, std::span<const std::uint8_t>()).ok();  // cut what follows
}

}  // namespace runtime::data::testing

#endif  // RUNTIME_DATA_TEST_UTIL_H_
