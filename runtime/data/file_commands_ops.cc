/*
 * Copies, renames, erases and types whole files through DOS calls, turning failures into the
 * status codes of the commands. CopyWholeFile and TypeFile put a HandleCloser on a handle as soon
 * as it is open, so their early returns need no cleanup of their own. TypeFile splits the file
 * into lines and passes the other bytes to TypeLine, which expands tabs and buffers the text for
 * TypeOutput.
 */
#include "runtime/data/file_commands_ops.h"

#include "runtime/data/data_errors.h"

namespace runtime::data {
namespace {

// Closes a handle when it goes out of scope.
class HandleCloser {
 public:
  // Takes over a handle that is already open, so construct it after the ok() check.
  HandleCloser(platform::Dos& dos, int handle) : dos_(dos), handle_(handle) {}
  ~HandleCloser() { (void)dos_.Close(handle_); }
  // A copy would close the same handle twice.
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  platform::Dos& dos_;
  int handle_;
};

// Compares full paths, so different spellings of one file match. If either path cannot be
// resolved, the files count as different.
bool SameFile(platform::Dos& dos, std::string_view a, std::string_view b) {
  auto fa = dos.FullPath(a);
  auto fb = dos.FullPath(b);
  return fa.ok() && fb.ok() && *fa == *fb;
}

}  // namespace

format::Status CopyWholeFile(platform::Dos& dos, std::string_view from, std::string_view to,
                             std::span<std::uint8_t> buffer, PollFn poll, void* context) {
  auto in = dos.Open(from, platform::Access::kRead, platform::Share::kDenyNone);
  if (!in.ok()) return MapDosError(in.error());
  HandleCloser close_in(dos, *in);
  // Must come before Create, which would empty the source. It follows the open, so a missing
  // source reports its own error.
  if (SameFile(dos, from, to)) return code::kFileCommandFailed;
  auto out = dos.Create(to, 0);
  if (!out.ok()) return MapDosError(out.error());
  HandleCloser close_out(dos, *out);
  std::array<std::uint8_t, kCopyBlock> fixed{};
  // A buffer of 1100 bytes is used as 1024; one below 512 bytes, or none, gives way to the local
  // block.
  std::span<std::uint8_t> buf = buffer.size() >= kCopyBlock
                                    ? buffer.first(buffer.size() / kCopyBlock * kCopyBlock)
                                    : std::span<std::uint8_t>(fixed);
  for (;;) {
    auto n = dos.Read(*in, buf);
    if (!n.ok()) return MapDosError(n.error());
    if (*n > 0) {
      auto w = dos.Write(*out, buf.first(*n));
      if (!w.ok()) return MapDosError(w.error());
      // DOS reports a full disk by a smaller count, not by an error, so the count has to be
      // compared.
      if (*w != *n) return code::kShortWrite;
    }
    if (poll != nullptr) poll(context);
    // A file that exactly fills its last buffer needs one more read, of 0 bytes, to end here, and
    // that read is polled too.
    if (*n < buf.size()) return format::Status();
  }
}

format::Status RenameFile(platform::Dos& dos, std::string_view from, std::string_view to) {
  const platform::DosError e = dos.Rename(from, to);
  if (e == platform::DosError::kOk) return format::Status();
  if (e == platform::DosError::kAccessDenied || e == platform::DosError::kFileExists) {
    return code::kRenameTargetExists;
  }
  return code::kFileCommandFailed;
}

void EraseFile(platform::Dos& dos, std::string_view path, bool in_use) {
  if (in_use) return;
  (void)dos.Delete(path);
}

namespace {

// Collects TYPE's output line and its column.
class TypeLine {
 public:
  explicit TypeLine(TypeOutput& out) : out_(out) {}
  void Put(char c) {
    // Makes room before storing. The column is left alone, so tab stops stay right when a long
    // line goes out in pieces.
    if (n_ == buf_.size()) Flush();
    buf_[n_++] = c;
  }
  void Flush() {
    out_.Text(std::string_view(buf_.data(), n_));
    n_ = 0;
  }
  // Outputs the line and a line end; false when ESC ends the command.
  bool End() {
    Flush();
    out_.LineEnd();
    column_ = 0;
    // Asking takes the key from the keyboard, so the caller must act on this result.
    return !out_.EscapePending();
  }
  void Byte(std::uint8_t b) {
    switch (b) {
      case '\t':
        // Tests after the first blank, so a tab at column 8 goes on to 16 instead of vanishing.
        do {
          Put(' ');
          ++column_;
        } while (column_ % 8 != 0);
        return;
      case '\f':
        column_ = 0;
        break;
      case '\b':
        // After "ab" and a backspace the column is 1, and a tab then writes 7 blanks.
        if (column_ > 0) --column_;
        break;
      default:
        // Control bytes are passed on but take no column.
        if (b >= 0x20) ++column_;
        break;
    }
    Put(static_cast<char>(b));
  }

 private:
  TypeOutput& out_;
  std::array<char, kTypeLineLength> buf_{};
  std::size_t n_ = 0;
  int column_ = 0;
};

}  // namespace

format::Status TypeFile(platform::Dos& dos, std::string_view path, TypeOutput& out) {
  auto in = dos.Open(path, platform::Access::kRead, platform::Share::kDenyNone);
  if (!in.ok()) return code::kFileCommandFailed;
  HandleCloser close_in(dos, *in);
  // Comes after the open check, so a file that cannot be opened leaves the output untouched.
  out.LineEnd();
  TypeLine line(out);
  std::array<std::uint8_t, 512> block{};
  for (;;) {
    auto n = dos.Read(*in, block);
    if (!n.ok()) {
      // Outputs the text collected so far before the read error is returned.
      line.End();
      return MapDosError(n.error());
    }
    if (*n == 0) {
      line.End();
      return format::Status();
    }
    for (std::size_t i = 0; i < *n; ++i) {
      const std::uint8_t b = block[i];
      if (b == '\n') continue;
      if (b == 0x1A) {
        line.End();
        return format::Status();
      }
      if (b == '\r') {
        // Stopping by ESC is a normal end, not an error.
        if (!line.End()) return format::Status();
        continue;
      }
      line.Byte(b);
    }
  }
}

}  // namespace runtime::data
