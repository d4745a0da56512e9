// The fixed tables of the DOS services and their sizes. Each has its own
// answer when full: kTooManyOpenFiles for handles, kInsufficientMemory for
// attributes, kNoMoreFiles for a search whose directory left the table;
// the listing cache only costs time when it is too small.
#ifndef PLATFORM_DOS_DOS_LIMITS_H_
#define PLATFORM_DOS_DOS_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// DOS handle numbers run 0 to 254 (a handle is a byte of the process's job
// file table, 0xFF meaning free); 0 to 4 are the standard devices.
inline constexpr int kFirstHandle = 5;
inline constexpr int kHandleTableSize = 255;
inline constexpr int kMaxOpenFiles = kHandleTableSize - kFirstHandle;
static_assert(kHandleTableSize <= 0xFF);

// Directories whose searches can be continued from a copied record: more
// than the runtime's lines (17) can search at once, each with a DIR and a
// FINDFIRST under way.
inline constexpr int kMaxSearchDirectories = 32;

// Directories whose DOS names are kept between calls: the few a program
// works in (its own, the data, the current one).
inline constexpr int kListingCacheSize = 8;

// Files with hidden, system or archive bits set by SetAttributes; an entry
// goes when its file is deleted.
inline constexpr std::size_t kMaxAttributeEntries = 4096;

// The largest position and size of a DOS file (32-bit sizes in the search
// record and in seeks).
inline constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

}  // namespace platform

#endif  // PLATFORM_DOS_DOS_LIMITS_H_
