#include "runtime/data/file_io.h"

#include <limits>

#include "runtime/data/data_errors.h"

namespace runtime::data {

using format::Status;

Status SeekTo(platform::Dos& dos, int handle, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return code::kSeekElsewhere;
  }
  auto pos = dos.Seek(handle, static_cast<std::int32_t>(offset), platform::SeekOrigin::kStart);
  if (!pos.ok()) return MapDosError(pos.error());
  if (*pos != offset) return code::kSeekElsewhere;
  return Status();
}

// Transfers are positioned DOS requests (one call for a seek and a read or
// write); the offsets a seek could not reach are refused as a seek that
// landed elsewhere, before the DOS is asked.
format::Result<std::size_t> ReadSomeAt(platform::Dos& dos, int handle, std::uint64_t offset,
                                       std::span<std::uint8_t> out) {
  if (offset > platform::kMaxSeekPosition) return code::kSeekElsewhere;
  std::size_t done = 0;
  while (done < out.size()) {
    auto n = dos.ReadAt(handle, offset + done, out.subspan(done));
    if (!n.ok()) return MapDosError(n.error());
    if (*n == 0) break;
    done += *n;
    if (offset + done > platform::kMaxSeekPosition) break;
  }
  return done;
}

Status ReadAt(platform::Dos& dos, int handle, std::uint64_t offset, std::span<std::uint8_t> out) {
  auto n = ReadSomeAt(dos, handle, offset, out);
  if (!n.ok()) return n.status();
  if (*n != out.size()) return code::kShortRead;
  return Status();
}

Status WriteAt(platform::Dos& dos, int handle, std::uint64_t offset,
               std::span<const std::uint8_t> data) {
  if (offset > platform::kMaxSeekPosition) return code::kSeekElsewhere;
  // An empty transfer only positions (an empty DOS write would truncate).
  auto n = dos.WriteAt(handle, offset, data);
  if (!n.ok()) return MapDosError(n.error());
  if (*n != data.size()) return code::kShortWrite;
  return Status();
}

Status TruncateAt(platform::Dos& dos, int handle, std::uint64_t length) {
  Status s = SeekTo(dos, handle, length);
  if (!s.ok()) return s;
  auto n = dos.Write(handle, std::span<const std::uint8_t>());
  if (!n.ok()) return MapDosError(n.error());
  return Status();
}

format::Result<std::uint32_t> SizeOf(platform::Dos& dos, int handle) {
  auto n = dos.FileSize(handle);
  if (!n.ok()) return MapDosError(n.error());
  return *n;
}

Status WriteKeepingStamp(platform::Dos& dos, int handle, std::uint64_t offset,
                         std::span<const std::uint8_t> data) {
  auto stamp = dos.GetStamp(handle);
  if (!stamp.ok()) return MapDosError(stamp.error());
  Status s = WriteAt(dos, handle, offset, data);
  // The stamp goes back even after a failed write: a partial write must not
  // show as a change either.
  platform::DosError e = dos.SetStamp(handle, *stamp);
  if (!s.ok()) return s;
  if (e != platform::DosError::kOk) return MapDosError(e);
  return Status();
}

}  // namespace runtime::data
