// Positioned reads and writes on a DOS handle, with the codes this layer
// reports: a DOS failure through the runtime's DOS error map, a read that
// returns fewer bytes than asked 1001, a write that stores fewer 4030, an
// offset the DOS seek cannot reach 4026. Nothing here knows a file layout.
#ifndef RUNTIME_DATA_FILE_IO_H_
#define RUNTIME_DATA_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "format/status.h"
#include "platform/dos/dos.h"

namespace runtime::data {

format::Status SeekTo(platform::Dos& dos, int handle, std::uint64_t offset);
// Reads exactly out.size() bytes at `offset`.
format::Status ReadAt(platform::Dos& dos, int handle, std::uint64_t offset,
                      std::span<std::uint8_t> out);
// Reads up to out.size() bytes at `offset`; returns the count read.
format::Result<std::size_t> ReadSomeAt(platform::Dos& dos, int handle, std::uint64_t offset,
                                       std::span<std::uint8_t> out);
// Writes all of `data` at `offset`.
format::Status WriteAt(platform::Dos& dos, int handle, std::uint64_t offset,
                       std::span<const std::uint8_t> data);
// Cuts (or extends) the file to `length` bytes: a DOS write of zero bytes.
format::Status TruncateAt(platform::Dos& dos, int handle, std::uint64_t length);
format::Result<std::uint32_t> SizeOf(platform::Dos& dos, int handle);

// Writes `data` at `offset` and sets the file's DOS date and time back to
// what they were, so that the write leaves no trace in a directory listing
// (the open marks of tables and indexes).
format::Status WriteKeepingStamp(platform::Dos& dos, int handle, std::uint64_t offset,
                                 std::span<const std::uint8_t> data);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_FILE_IO_H_
