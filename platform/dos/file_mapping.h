// FileMapping: a shared mapping of an open host file, through which
// HostDos serves reads and small in-place writes as plain copies from and
// into the page cache. The page cache is the file: a copy out sees every
// writer, in this process or another, as a read would; a store is seen by
// every reader at once and outlives the process, as a write does.
//
// The mapping may reach past the end of the file (room to grow): the
// caller copies only what it knows the file to hold. What the caller cannot
// know is a file shortened by someone else while it is mapped: a copy that
// touches a page past the new end takes a bus fault. A process-wide
// handler (installed on the first mapping) takes such a fault when it lies
// in a live mapping: it maps a private zero page over the faulting page, so
// the copy runs on, and flags the mapping. The copy then reports failure,
// the mapping is dropped (its zero pages are no file), and the caller does
// the request again with a read or write call, which gives the exact
// answer (a short count, an error). A fault anywhere else goes to the
// handler that was there before, or ends the process as it would have.
//
// Limits: a shortening that leaves the file's last page partly in place
// is not seen in that page (its tail reads as zeros, and what is copied
// there is not kept); only a file shortened by another program can do
// this, since a shortening within the process is announced (Shortened()).
#ifndef PLATFORM_DOS_FILE_MAPPING_H_
#define PLATFORM_DOS_FILE_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { Unmap(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps `length` bytes (rounded up to whole pages) of `fd` from its start,
  // for reading, or for reading and writing. False when the file system
  // refuses, the process has no room for another guarded mapping, or the
  // fault handler cannot be installed; nothing is mapped then.
  bool Map(int fd, bool writable, std::uint64_t length);
  void Unmap();

  bool mapped() const { return base_ != nullptr; }
  bool writable() const { return writable_; }
  std::uint64_t length() const { return length_; }

  // A copy out of the mapping. REQUIRES: mapped(), the span lies within
  // length(). False when a fault hit the copy: the mapping is gone then and
  // the bytes are not to be trusted.
  bool CopyOut(std::uint64_t position, std::span<std::uint8_t> out);
  // Starts bringing the cache lines of [position, position + size) into the
  // processor's cache (a prefetch never faults). REQUIRES: mapped(), the
  // span within length().
  void Prefetch(std::uint64_t position, std::size_t size) const;
  // A write of bytes that lie in one naturally aligned 8-byte word of the
  // file, done as one store of the whole word (the rest of it as it was
  // read just before): like a write call inside one page, it is all done or
  // not done when the process is killed, never torn. A longer copy could
  // be cut off half way, leaving a record or an index page half old and
  // half new, so longer writes are for write calls. REQUIRES: mapped(),
  // writable(), the word within length(). False as for CopyOut.
  bool StoreInWord(std::uint64_t position, std::span<const std::uint8_t> data);

  // Files shortened in this process: every mapping user checks the count
  // before it trusts the size it knows (a changed count means: ask the file
  // for its size again).
  static void Shortened();
  static std::uint64_t ShortenCount();

 private:
  bool TakeFault();

  std::uint8_t* base_ = nullptr;
  std::uint64_t length_ = 0;
  bool writable_ = false;
  int slot_ = -1;  // the mapping's entry in the fault handler's table
};

}  // namespace platform

#endif  // PLATFORM_DOS_FILE_MAPPING_H_
