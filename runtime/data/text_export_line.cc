/*
 * Formats one record as a line of text, and separately gathers bytes into blocks for a DOS handle.
 * ExportLine keeps nothing between calls; the caller passes its bytes on to TextWriter. The writer
 * needs Start first, then any number of Append calls, then Finish, which alone pushes out a partly
 * filled buffer.
 */
#include "runtime/data/text_export_line.h"

#include <algorithm>
#include <cassert>

#include "runtime/data/data_errors.h"
#include "runtime/data/dbf_table.h"

namespace runtime::data {
namespace {

class LineOut {
 public:
  explicit LineOut(std::span<std::uint8_t> out) : out_(out) {}
  void Put(std::uint8_t b) {
    // Gone in a release build, so the real bound is ExportLine's demand for kMaxExportLine bytes.
    assert(n_ < out_.size());
    out_[n_++] = b;
  }
  void Put(std::string_view s) {
    for (char c : s) Put(static_cast<std::uint8_t>(c));
  }
  std::size_t size() const { return n_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t n_ = 0;
};

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace

std::size_t ExportLine(const TextFormat& format, std::span<const FieldInfo> fields,
                       std::span<const int> list, std::span<const std::uint8_t> record,
                       std::span<std::uint8_t> out) {
  assert(out.size() >= kMaxExportLine);
  LineOut line(out);
  const std::size_t n = list.empty() ? fields.size() : list.size();
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const FieldInfo& f = fields[list.empty() ? i : static_cast<std::size_t>(list[i])];
    // Skipped before `first` is touched, so a leading memo field leaves no stray comma.
    if (f.type == 'M' || f.type == 'U') continue;  // memo texts are not exported
    const std::string_view text = FieldBytes(record, f);
    if (format.sdf) {
      // The full field width goes out untrimmed, which keeps SDF columns aligned.
      line.Put(text);
      continue;
    }
    // Blank fields still get their separator, which keeps later items in place: an all-blank C, N,
    // L, D record gives `"",,,`.
    if (!first) line.Put(format.blank_separated() ? ' ' : ',');
    first = false;
    if (f.type == 'C') {
      const bool delimit = !format.blank_separated() && format.delimiter != kNoDelimiter;
      if (delimit) line.Put(static_cast<std::uint8_t>(format.delimiter));
      // Leading blanks of a text are data and stay; only the padding on the right goes.
      line.Put(TrimRight(text));
      if (delimit) line.Put(static_cast<std::uint8_t>(format.delimiter));
    } else {
      line.Put(TrimRight(TrimLeft(text)));
    }
  }
  line.Put('\r');
  line.Put('\n');
  return line.size();
}

format::Status TextWriter::Append(std::span<const std::uint8_t> bytes) {
  // With an empty buffer, 10000 bytes go out as two blocks of 4096 and leave 1808 waiting.
  while (!bytes.empty()) {
    const std::size_t room = buffer_.size() - fill_;
    const std::size_t take = bytes.size() < room ? bytes.size() : room;
    std::copy_n(bytes.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(fill_));
    fill_ += take;
    bytes = bytes.subspan(take);
    // Flushing as soon as the buffer is full leaves room for the next round. After a failed flush
    // it stays full, so the next Append copies 0 bytes and tries the flush again first.
    if (fill_ == buffer_.size()) {
      format::Status s = Flush();
      if (!s.ok()) return s;
    }
  }
  return format::Status();
}

format::Status TextWriter::Flush() {
  // Reached when the end byte itself filled the buffer and Append has already flushed it. A
  // zero-length DOS write would be a request to cut the file, not a no-op.
  if (fill_ == 0) return format::Status();
  auto n = dos_->Write(handle_, std::span<const std::uint8_t>(buffer_.data(), fill_));
  if (!n.ok()) return MapDosError(n.error());
  // DOS reports a full disk as a successful write with a smaller count.
  if (*n != fill_) return code::kShortWrite;
  written_ += fill_;
  fill_ = 0;
  return format::Status();
}

format::Status TextWriter::Finish() {
  const std::uint8_t end = kEndOfData;
  format::Status s = Append(std::span<const std::uint8_t>(&end, 1));
  if (!s.ok()) return s;
  return Flush();
}

}  // namespace runtime::data
