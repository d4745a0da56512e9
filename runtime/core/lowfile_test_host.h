// Test helper: the low-level file layer's host for fuzz targets and
// benchmarks: a DOS gate, a pool of kPoolSize bytes, no polling, no Escape,
// DOS errors mapped as the runtime maps them.
#ifndef RUNTIME_CORE_LOWFILE_TEST_HOST_H_
#define RUNTIME_CORE_LOWFILE_TEST_HOST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos/dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/lowfile.h"

namespace runtime::testing {

template <std::size_t kPoolSize>
class PoolLowFileHost : public LowFileHost {
 public:
  explicit PoolLowFileHost(platform::Dos& d) : dos_(d) {}
  platform::Dos& dos() override { return dos_; }
  std::span<std::uint8_t> pool() override { return pool_; }
  void Poll() override {}
  bool EscapePending() override { return false; }
  format::ErrorCode MapDos(platform::DosError e) override {
    return MapDosError(platform::DosErrorNumber(e), true);
  }

 private:
  platform::Dos& dos_;
  std::array<std::uint8_t, kPoolSize> pool_{};
};

}  // namespace runtime::testing

#endif  // RUNTIME_CORE_LOWFILE_TEST_HOST_H_
