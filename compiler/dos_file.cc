/*
 * Moves bytes between callers and DOS handles through one fixed block per object. The reader
 * advances pos_ towards end_ and calls Fill for the next block when they meet; the writer gathers
 * bytes up to used_ and passes them on through Flush. Both hold handle_ at -1 while closed, so a
 * repeated Close does nothing. Bytes still in the writer's block reach DOS only at a Flush or
 * Close.
 */
#include "compiler/dos_file.h"

#include <algorithm>
#include <cstring>

namespace compiler {

using platform::DosError;

DosError DosReader::Open(std::string_view path) {
  Close();
  auto opened = dos_.Open(path, platform::Access::kRead);
  if (!opened.ok()) return opened.error();
  handle_ = *opened;
  pos_ = end_ = 0;
  error_ = DosError::kOk;
  return DosError::kOk;
}

void DosReader::Close() {
  if (handle_ >= 0) (void)dos_.Close(handle_);
  handle_ = -1;
  pos_ = end_ = 0;
}

bool DosReader::Fill() {
  // A read error sticks until the next Open, so later calls end at once instead of asking DOS
  // again.
  if (handle_ < 0 || error_ != DosError::kOk) return false;
  auto got = dos_.Read(handle_, buf_);
  if (!got.ok()) {
    error_ = got.error();
    return false;
  }
  pos_ = 0;
  end_ = std::min(*got, buf_.size());
  return end_ > 0;
}

std::size_t DosReader::Read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (pos_ == end_ && !Fill()) break;
    const std::size_t n = std::min(out.size() - done, end_ - pos_);
    std::memcpy(out.data() + done, buf_.data() + pos_, n);
    pos_ += n;
    done += n;
  }
  return done;
}

DosError DosWriter::Create(std::string_view path) {
  (void)Close();
  (void)dos_.Delete(path);
  auto created = dos_.Create(path);
  if (!created.ok()) return created.error();
  handle_ = *created;
  used_ = 0;
  return DosError::kOk;
}

DosError DosWriter::Write(std::span<const std::uint8_t> data) {
  if (handle_ < 0) return DosError::kInvalidHandle;
  DosError result = DosError::kOk;
  while (!data.empty()) {
    const std::size_t n = std::min(data.size(), buf_.size() - used_);
    std::memcpy(buf_.data() + used_, data.data(), n);
    used_ += n;
    data = data.subspan(n);
    if (used_ == buf_.size()) {
      const DosError e = Flush();
      // The loop goes on after a failed flush, which empties the block anyway; the caller gets the
      // last failure.
      if (e != DosError::kOk) result = e;
    }
  }
  return result;
}

DosError DosWriter::Flush() {
  if (handle_ < 0 || used_ == 0) return DosError::kOk;
  auto wrote = dos_.Write(handle_, std::span<const std::uint8_t>(buf_.data(), used_));
  const std::size_t asked = used_;
  used_ = 0;
  if (!wrote.ok()) return wrote.error();
  if (*wrote != asked) return DosError::kDiskFull;
  return DosError::kOk;
}

DosError DosWriter::Close() {
  if (handle_ < 0) return DosError::kOk;
  // The handle is given up even if the flush fails, and the flush error is returned first.
  const DosError flushed = Flush();
  const DosError closed = dos_.Close(handle_);
  handle_ = -1;
  return flushed != DosError::kOk ? flushed : closed;
}

}  // namespace compiler
