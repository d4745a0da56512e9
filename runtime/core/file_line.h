// The low-level file commands' state of one line (one run slot): the five
// file slots, their buffers' places in the run pool, the shared default
// file buffer and the last errors. Fixed sizes only; the module holds one
// per run slot (runtime/module/layers.h). lowfile.h works on it.
#ifndef RUNTIME_CORE_FILE_LINE_H_
#define RUNTIME_CORE_FILE_LINE_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace runtime {

inline constexpr int kLowFileSlots = 5;                 // file numbers 1 to 5
inline constexpr std::size_t kDefaultFileBuffer = 256;  // shared by every slot of a line
inline constexpr std::uint16_t kNoHandle = 0xFFFF;      // a buffer-only file
inline constexpr std::uint16_t kWindowEmpty = 0xFFFF;   // `valid` of an empty window

// Flags of a LowFileSlot.
inline constexpr std::uint8_t kLowInUse = 0x80;
inline constexpr std::uint8_t kLowDefaultBuffer = 0x40;
inline constexpr std::uint8_t kLowUnwritten = 0x20;
inline constexpr std::uint8_t kLowAtEnd = 0x10;
inline constexpr std::uint8_t kLowRead = 0x08;
inline constexpr std::uint8_t kLowWrite = 0x04;
inline constexpr std::uint8_t kLowReadOnlyAttribute = 0x02;
inline constexpr std::uint8_t kLowLineMode = 0x01;

// One low-level file. Invariants:
//  1. A slot is in use exactly when kLowInUse is set; a free slot is all
//     defaults.
//  2. Without kLowDefaultBuffer, [buffer, buffer + buffer_size) lies in the
//     run pool's buffer region and overlaps no other slot's buffer.
//  3. valid is kWindowEmpty or at most buffer_size; kLowUnwritten is set
//     only while the window holds data (line mode).
struct LowFileSlot {
  std::uint8_t flags = 0;
  std::uint8_t mode = 0;
  std::uint16_t handle = kNoHandle;
  std::uint32_t position = 0;      // file position of the next transfer
  std::uint32_t window_start = 0;  // file position of the buffer's first byte (line mode)
  std::uint16_t buffer = 0;        // offset in the run pool
  std::uint16_t buffer_size = 0;
  std::uint16_t valid = kWindowEmpty;
  std::uint16_t last_error = 0;
  bool window_short = false;  // the last refill did not fill the buffer: the file ends in it
};

struct FileLine {
  std::array<LowFileSlot, kLowFileSlots + 1> slots{};  // index 0 unused
  std::uint16_t last_error = 0;                        // run-wide, cleared by every command
  // A search's temporary buffer in the run pool while FLFIND runs on a file
  // of the default buffer; size 0 = none.
  std::uint16_t temp_buffer = 0;
  std::uint16_t temp_size = 0;
  std::array<std::uint8_t, kDefaultFileBuffer> default_buffer{};
  // The run that uses the entry and its step count at the last use: another
  // run, or a count that went back, finds the entry of an earlier run.
  const void* owner = nullptr;
  std::uint32_t last_steps = 0;
};

}  // namespace runtime

#endif  // RUNTIME_CORE_FILE_LINE_H_
