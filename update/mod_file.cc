// Bounded, buffered reads of the modification file.
#include "update/mod_file.h"

#include <algorithm>
#include <cstring>

namespace update {

ReadStatus ModReader::Fill() {
  // Refill from the current position.
  has_read_ = true;
  auto pos = dos_.Seek(handle_, static_cast<std::int32_t>(position_), platform::SeekOrigin::kStart);
  if (!pos.ok() || *pos != position_) return ReadStatus::kError;
  // Read calls this only with bytes still owed, so position_ is below size_ and want is at least
  // 1.
  std::size_t want = std::min<std::size_t>(kBufferSize, size_ - position_);
  std::size_t got = 0;
  // One DOS read may deliver less than asked, so keep going until the window is full or a read
  // returns 0.
  while (got < want) {
    auto n = dos_.Read(handle_, std::span<std::uint8_t>(buffer_.data() + got, want - got));
    if (!n.ok()) return ReadStatus::kError;
    if (*n == 0) break;
    got += *n;
  }
  buffer_start_ = position_;
  buffer_len_ = got;
  // The file shrank under us: what is missing cannot be read.
  if (got < want) return ReadStatus::kError;
  return ReadStatus::kOk;
}

ReadStatus ModReader::Read(std::span<std::uint8_t> out) {
  // Comparing with the remainder avoids overflow; position_ never exceeds size_, so the
  // subtraction cannot wrap.
  if (out.size() > size_ - position_) return ReadStatus::kPastEnd;
  std::size_t done = 0;
  while (done < out.size()) {
    bool in_buffer =
        position_ >= buffer_start_ && position_ < buffer_start_ + buffer_len_ && buffer_len_ > 0;
    if (!in_buffer) {
      ReadStatus s = Fill();
      if (s != ReadStatus::kOk) return s;
    }
    std::size_t from = position_ - buffer_start_;
    // A read may straddle windows: with 0 to 4095 buffered, 10 bytes at 4090 take 6 here, then 4
    // after a refill.
    std::size_t take = std::min(out.size() - done, buffer_len_ - from);
    std::memcpy(out.data() + done, buffer_.data() + from, take);
    done += take;
    position_ += static_cast<std::uint32_t>(take);
  }
  return ReadStatus::kOk;
}

ReadStatus ModReader::ReadU32(std::uint32_t& value) {
  std::array<std::uint8_t, 4> b{};
  ReadStatus s = Read(b);
  // On failure the caller's value stays untouched.
  if (s == ReadStatus::kOk) value = LoadU32(b);
  return s;
}

ReadStatus ModReader::ReadU8(std::uint8_t& value) {
  std::array<std::uint8_t, 1> b{};
  ReadStatus s = Read(b);
  if (s == ReadStatus::kOk) value = b[0];
  return s;
}

ReadStatus ModReader::Skip(std::uint32_t count) {
  if (count > size_ - position_) return ReadStatus::kPastEnd;
  // The buffer is kept; the next Read refills only if the new position lies outside it.
  position_ += count;
  return ReadStatus::kOk;
}

bool ModReader::Seek(std::uint32_t position) {
  // The size itself is allowed and means at_end().
  if (position > size_) return false;
  position_ = position;
  return true;
}

}  // namespace update
