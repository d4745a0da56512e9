// The modification file ("UPDATE.BIN"): its layout and a bounded reader.
// All integers are little-endian. The file is an 8-byte header followed by
// modification records back to back up to the end of the file.
//
// Header:
//   OFFSET  SIZE  FIELD
//      0      5   signature "UPDCF"
//      5      1   month of issue, 1 to 12
//      6      1   day of issue, 1 to 31
//      7      1   year of issue, two digits, 0 to 99
//
// Modification record:
//   OFFSET  SIZE  FIELD
//      0     12   target file name, zero padded; ends at the first zero byte
//     12      1   flags: bit 7 = option
//     13      4   exact size of the target file version the record applies to
//     17      *   description text up to and including its zero byte; CR
//                 separates lines
//      *      *   patch chunks
//      *      4   zero offset, which ends the record
//
// Patch chunk:
//   OFFSET  SIZE  FIELD
//      0      4   offset of the first patched byte in the target file
//      4      1   n, the number of patched bytes, 1 to 255
//      5     2n   n pairs: old byte, then new byte
//
// Chunk offsets are unsigned: 0 ends the record, every other value must lie
// inside the target file together with its n bytes.
//
// The reader never reads past the end of the file: a read that needs more
// bytes than are left is answered with kPastEnd before DOS is asked.
#ifndef UPDATE_MOD_FILE_H_
#define UPDATE_MOD_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"

namespace update {

inline constexpr std::string_view kSignature = "UPDCF";
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMonthAt = 5;
inline constexpr std::size_t kDayAt = 6;
inline constexpr std::size_t kYearAt = 7;

inline constexpr std::size_t kRecordFixedSize = 17;  // name, flags, size
inline constexpr std::size_t kRecordNameSize = 12;
inline constexpr std::size_t kRecordFlagsAt = 12;
inline constexpr std::size_t kRecordSizeAt = 13;
inline constexpr std::uint8_t kOptionFlag = 0x80;

inline constexpr std::size_t kChunkOffsetSize = 4;
inline constexpr std::uint8_t kTextLineEnd = 13;  // CR

inline std::uint32_t LoadU32(std::span<const std::uint8_t, 4> b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
inline void StoreU32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

enum class ReadStatus {
  kOk,
  kPastEnd,  // the file has fewer bytes left than asked for
  kError,    // DOS failed the read or the seek
};

// Sequential reads of an open modification file, buffered, bounded by the
// file's size as measured when it was opened.
class ModReader {
 public:
  // REQUIRES: `handle` is open for reading on `dos`; `size` is its size.
  ModReader(platform::Dos& dos, int handle, std::uint32_t size)
      : dos_(dos), handle_(handle), size_(size) {}

  // Fills `out` completely or reports why it could not.
  ReadStatus Read(std::span<std::uint8_t> out);
  ReadStatus ReadU32(std::uint32_t& value);
  ReadStatus ReadU8(std::uint8_t& value);
  // Skips `count` bytes without reading them (bounded like Read).
  ReadStatus Skip(std::uint32_t count);
  // Moves to `position` (at most the size). False when past the end.
  bool Seek(std::uint32_t position);

  std::uint32_t position() const { return position_; }
  std::uint32_t size() const { return size_; }
  bool at_end() const { return position_ == size_; }
  // True once DOS has been asked for bytes (the first read of the file is
  // reported with its own message).
  bool has_read() const { return has_read_; }

 private:
  ReadStatus Fill();

  platform::Dos& dos_;
  int handle_;
  std::uint32_t size_;
  std::uint32_t position_ = 0;
  // buffer_ holds the bytes from buffer_start_ to buffer_start_ + buffer_len_.
  static constexpr std::size_t kBufferSize = 4096;
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::uint32_t buffer_start_ = 0;
  std::size_t buffer_len_ = 0;
  bool has_read_ = false;
};

}  // namespace update

#endif  // UPDATE_MOD_FILE_H_
