// The alternate file.
#include "runtime/screen/alternate_file.h"

#include <algorithm>

namespace runtime::screen {

format::Status AlternateFile::Open(ByteFile& file, bool append) {
  // The previous file is marked and closed first. If that reports an error, the new file is not
  // taken over, though the old one is already detached.
  format::Status s = Close();
  if (!s.ok()) return s;
  if (append) {
    auto size = file.Size();
    if (!size.ok()) return size.status();
    // For a 601-byte file the window is 512 and start is 89, so a mark at index 511 of the tail
    // puts the write position at 600.
    const std::uint32_t window =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(*size, kEndMarkWindow));
    const std::uint32_t start = *size - window;
    std::uint32_t at = *size;
    if (window > 0) {
      std::array<std::uint8_t, kEndMarkWindow> tail{};
      s = file.Seek(start);
      if (!s.ok()) return s;
      auto got = file.Read(std::span<std::uint8_t>(tail.data(), window));
      if (!got.ok()) return got.status();
      const std::size_t n = std::min<std::size_t>(*got, window);
      const auto* mark = std::find(tail.data(), tail.data() + n, kEndMark);
      if (mark != tail.data() + n) at = start + static_cast<std::uint32_t>(mark - tail.data());
    }
    s = file.Seek(at);
    if (!s.ok()) return s;
  }
  // Set only once the seeks and the read have succeeded, so a failure above leaves no file open.
  // The file is borrowed and must outlive its use here, up to Close.
  file_ = &file;
  on_ = false;
  used_ = 0;
  col_ = 0;
  return {};
}

format::Status AlternateFile::Close() {
  if (!open()) return {};
  format::Status s = Add(kEndMark);
  if (s.ok()) s = Flush();
  // Runs even when the mark or the flush failed, so the file is always detached; the earlier error
  // is returned before the close's own.
  format::Status closed = file_->Close();
  file_ = nullptr;
  on_ = false;
  used_ = 0;
  return s.ok() ? closed : s;
}

format::Status AlternateFile::Write(std::string_view text) {
  if (!on_) return {};
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '\r' || c == '\n') {
      col_ = 0;
    } else if (c == '\b') {
      col_ = col_ > 0 ? col_ - 1 : 0;
    } else if (c == '\t') {
      // Moves to the next multiple of 8: column 3 goes to 8, column 8 to 16.
      col_ = (col_ / 8 + 1) * 8;
    } else if (byte >= 0x20) {
      ++col_;
    }
    format::Status s = Add(byte);
    if (s.ok() && c == '\r') s = Add('\n');
    if (!s.ok()) return s;
  }
  return {};
}

format::Status AlternateFile::Add(std::uint8_t byte) {
  if (used_ == buffer_.size()) {
    format::Status s = Flush();
    if (!s.ok()) return s;
  }
  buffer_[used_++] = byte;
  return {};
}

format::Status AlternateFile::Flush() {
  if (used_ == 0) return {};
  format::Status s = file_->Write(std::span<const std::uint8_t>(buffer_.data(), used_));
  // Cleared on failure too: the bytes of a failed write are dropped, not tried again.
  used_ = 0;
  return s;
}

}  // namespace runtime::screen
