// Text export of COPY TO ... SDF / DELIMITED: one record becomes one line,
// and the lines go out through one buffer written in whole blocks. The
// file ends with one 0x1A. Knows nothing of work areas: it is handed the
// fields and the record bytes.
//
// Line forms, for NAME "Smith" (C 10), AGE 42 (N 3), BORN 1960-01-01 (D):
//   SDF                  Smith      4219600101
//   DELIMITED            "Smith",42,19600101
//   DELIMITED WITH BLANK Smith 42 19600101
// Memo fields are left out with no separator; every line ends with CR LF.
#ifndef RUNTIME_DATA_TEXT_EXPORT_LINE_H_
#define RUNTIME_DATA_TEXT_EXPORT_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/data/dbf_layout.h"
#include "runtime/data/limits.h"
#include "runtime/data/transfer_format.h"

namespace runtime::data {

// The longest line: every byte of the largest record, a separator between
// two of 128 fields, two delimiters per field and the line end.
inline constexpr std::size_t kMaxExportLine = kMaxRecordLength + 3 * kMaxFields + 2;

// Writes the line of `record` into `out` and returns its length. `fields`
// are the table's fields; `list` the FIELDS list (0-based field numbers),
// or empty for all fields in table order.
// REQUIRES: every field lies inside `record`; out.size() >= kMaxExportLine.
std::size_t ExportLine(const TextFormat& format, std::span<const FieldInfo> fields,
                       std::span<const int> list, std::span<const std::uint8_t> record,
                       std::span<std::uint8_t> out);

// Text buffer size: a whole number of 512-byte blocks.
inline constexpr std::size_t kTextBufferSize = 8 * 512;

// Collects text and writes it to a DOS handle in whole buffers.
class TextWriter {
 public:
  TextWriter() = default;
  void Start(platform::Dos& dos, int handle) {
    dos_ = &dos;
    handle_ = handle;
    fill_ = 0;
  }
  format::Status Append(std::span<const std::uint8_t> bytes);
  // Writes the final 0x1A and what is left in the buffer.
  format::Status Finish();
  std::uint64_t written() const { return written_; }

 private:
  format::Status Flush();

  platform::Dos* dos_ = nullptr;
  int handle_ = 0;
  std::size_t fill_ = 0;
  std::uint64_t written_ = 0;
  std::array<std::uint8_t, kTextBufferSize> buffer_{};
};

}  // namespace runtime::data

#endif  // RUNTIME_DATA_TEXT_EXPORT_LINE_H_
