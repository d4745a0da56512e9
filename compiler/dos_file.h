// Buffered byte streams over a DOS handle, so that the line reader and the
// temp file cost one DOS call per block rather than per byte.
#ifndef COMPILER_DOS_FILE_H_
#define COMPILER_DOS_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos/dos.h"

namespace compiler {

inline constexpr std::size_t kFileBlock = 1 << 15;

class DosReader {
 public:
  explicit DosReader(platform::Dos& dos) : dos_(dos) {}
  DosReader(const DosReader&) = delete;
  DosReader& operator=(const DosReader&) = delete;
  ~DosReader() { Close(); }

  platform::DosError Open(std::string_view path);
  void Close();
  bool is_open() const { return handle_ >= 0; }

  // The next byte, or -1 at the end of the file (or after a read error).
  int Get() {
    if (pos_ == end_ && !Fill()) return -1;
    return buf_[pos_++];
  }
  // Gives back the byte just read. REQUIRES: the last Get() returned a byte.
  void Unget() { --pos_; }
  // The bytes already buffered (refilled when empty; empty at the end),
  // and the step past `n` of them. REQUIRES: n <= buffered().size().
  std::span<const std::uint8_t> buffered() {
    if (pos_ == end_) Fill();
    return {buf_.data() + pos_, end_ - pos_};
  }
  void Skip(std::size_t n) { pos_ += n; }
  // Reads up to out.size() bytes; returns the count (short at the end).
  std::size_t Read(std::span<std::uint8_t> out);
  platform::DosError error() const { return error_; }

 private:
  bool Fill();

  platform::Dos& dos_;
  int handle_ = -1;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  platform::DosError error_ = platform::DosError::kOk;
  std::array<std::uint8_t, kFileBlock> buf_{};
};

class DosWriter {
 public:
  explicit DosWriter(platform::Dos& dos) : dos_(dos) {}
  DosWriter(const DosWriter&) = delete;
  DosWriter& operator=(const DosWriter&) = delete;
  ~DosWriter() { (void)Close(); }

  // Deletes an existing file of that name and creates it anew.
  platform::DosError Create(std::string_view path);
  // Buffers the bytes; a full buffer goes to DOS, and its failure is
  // returned by the write that caused it.
  platform::DosError Write(std::span<const std::uint8_t> data);
  platform::DosError Flush();
  platform::DosError Close();
  bool is_open() const { return handle_ >= 0; }

 private:
  platform::Dos& dos_;
  int handle_ = -1;
  std::size_t used_ = 0;
  std::array<std::uint8_t, kFileBlock> buf_{};
};

}  // namespace compiler

#endif  // COMPILER_DOS_FILE_H_
