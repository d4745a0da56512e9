// Fixed sizes of the runtime core. Every store of a run lives in the working
// data area and never grows; each limit here has its own error code where a
// program can reach it.
#ifndef RUNTIME_CORE_LIMITS_H_
#define RUNTIME_CORE_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace runtime {

// Module image: concurrent runs share 17 slots; the open-file table and the
// message index are shared by every line.
inline constexpr int kRunSlots = 17;
inline constexpr int kRunSlotSize = 196;  // bytes of one slot in the original layout
inline constexpr int kDefaultUserLimit = 17;
inline constexpr int kMaxUserLimit = 255;
inline constexpr int kSharedFiles = 128;
inline constexpr int kMaxOpenCount = 255;  // lines sharing one file entry (1128 beyond)

// Command tail: only the first 64 characters count.
inline constexpr std::size_t kMaxTail = 64;

// Working data area: 3061 paragraphs.
inline constexpr std::size_t kDataAreaSize = 48976;

// Run memory pool: the GETPOOL and the glossary area are carved from it top
// down. The default GETPOOL lies outside the 15,190 free bytes; a larger
// request takes from them, a smaller one gives back.
inline constexpr int kRunPoolFree = 15190;
inline constexpr int kDefaultGetpool = 2248;
inline constexpr int kMinGetpool = 10;
inline constexpr int kGetpoolSlack = 1248;  // a request is cut to free pool + this
inline constexpr int kPoolReserve = 1000;   // kept for buffers taken while running
inline constexpr int kDefaultGlossaryTotal = 4300;
inline constexpr int kMinDefaultExtra = 1024;
inline constexpr int kMinExtraGlossary = 128;
inline constexpr int kMaxPoolRemainder = 16384;
inline constexpr std::size_t kRunPoolSize = kRunPoolFree + kDefaultGetpool;

inline constexpr std::size_t kHeaderBuffer = 512;
inline constexpr std::size_t kMaxProcTableBytes = 2400;  // entry bytes (1103 beyond)
inline constexpr std::size_t kWindowSize = 2048;
inline constexpr std::size_t kWindowsSize = 2 * kWindowSize;  // one record at most
// Decoded record heads kept per run, by their offset in the windows (a
// power of two: the slot is the offset's low bits). 256 covers every loop
// body that fits the windows with its records a few bytes apart.
inline constexpr std::size_t kDecodedRecords = 256;
static_assert((kDecodedRecords & (kDecodedRecords - 1)) == 0);
inline constexpr std::size_t kDynamicBufferSize = 512;
inline constexpr int kMaxDynamicBuffers = 27;

// Interpreter.
inline constexpr int kMaxDepth = 100;       // procedure depth (1091 beyond)
inline constexpr int kMaxParameters = 100;  // pending parameter list (1097 beyond)
inline constexpr int kMaxOperands = 100;
inline constexpr int kStepsPerPoll = 10;  // default count-mode period
inline constexpr int kTicksPerPoll = 4;   // default clock-mode period
inline constexpr int kMaxWriteRetries = 12;
inline constexpr std::uint32_t kDefaultMaxInst = 250;
inline constexpr std::uint32_t kDefaultMaxReps = 0;

// Disconnect snapshot: a service call is resumable only while the saved
// state stays under this many bytes.
inline constexpr std::size_t kMaxSnapshot = 383;

// Messages.
inline constexpr int kMessageIndexSize = 279;
inline constexpr std::size_t kMaxMessageText = 80;
inline constexpr std::size_t kMessageBlock = 512;

// File specifications.
inline constexpr std::size_t kMaxPathText = 80;
inline constexpr std::size_t kMaxFileName = 8;
inline constexpr std::size_t kMaxExtension = 3;

// Trap records.
inline constexpr int kTraps = 4;

}  // namespace runtime

#endif  // RUNTIME_CORE_LIMITS_H_
