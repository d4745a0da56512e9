// The numbered limits of the table, memo and index layer. Each is a fixed
// size of a file layout or of a table sized at setup; nothing here grows
// while an instruction runs. Checked through CheckLimit().
#ifndef RUNTIME_DATA_LIMITS_H_
#define RUNTIME_DATA_LIMITS_H_

#include <cstddef>
#include <cstdint>

#include "format/status.h"

namespace runtime::data {

// Fields per table. The field count travels in one byte of the work area,
// and the open rejects headers outside 1..kMaxFields (error 1110).
inline constexpr int kMaxFields = 128;

// The smallest record: the deletion flag and one byte of field data.
inline constexpr int kMinRecordLength = 2;

// The largest record a table may describe: a structure with 4001 or more
// bytes per record is refused when a table is created (error 137), so the
// record buffers of the pool are sized for this.
inline constexpr int kMaxRecordLength = 4000;

// Table header and field descriptor sizes of the DBF layout.
inline constexpr std::size_t kDbfHeaderSize = 32;
inline constexpr std::size_t kDbfDescriptorSize = 32;

// Memo files are read and written in whole blocks of this size.
inline constexpr std::size_t kMemoBlockSize = 512;

// Index files are made of pages of this size; page 0 is the header.
inline constexpr std::size_t kNdxPageSize = 512;

// Open index files per work area: the node area entry names the shared
// entry of each open index in seven bytes.
inline constexpr int kMaxIndexesPerArea = 7;

// Levels of one descent. The path stack holds 16 page numbers; a deeper
// index (or a loop between pages) is error 1150.
inline constexpr int kMaxIndexDepth = 16;

// Character keys are 1..100 bytes (longer: error 23). Numeric and date keys
// are one 8-byte double.
inline constexpr int kMaxCharKeyLength = 100;
inline constexpr int kNumericKeyLength = 8;

// The key expression text is stored NUL-terminated from header byte 24 and
// must leave the open marks at 508..511 alone: at most 220 characters
// (longer: error 112).
inline constexpr int kMaxKeyExpressionLength = 220;

// The page cache: 30 slots, 3 buffers always present, up to 27 more while
// free memory allows ("dynamic index buffers").
inline constexpr int kPageCacheSlots = 30;
inline constexpr int kFixedPageBuffers = 3;
inline constexpr int kMaxDynamicPageBuffers = 27;
static_assert(kFixedPageBuffers + kMaxDynamicPageBuffers == kPageCacheSlots);

// Pages an index build keeps in memory (32 MiB). A larger build writes
// them out and goes on through the page cache, which gives the same file.
inline constexpr std::uint32_t kMaxBuildPagesInMemory = 65536;

// Full file names are built in an 80-character buffer (error 1116 beyond).
inline constexpr std::size_t kMaxPathLength = 80;

// Returns `code` when `value` exceeds `limit`, success otherwise.
constexpr format::Status CheckLimit(long long value, long long limit, format::ErrorCode code) {
  return value > limit ? format::Status(code) : format::Status();
}

}  // namespace runtime::data

#endif  // RUNTIME_DATA_LIMITS_H_
