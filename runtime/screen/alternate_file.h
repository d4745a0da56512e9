// The alternate file of SET ALTERNATE: text output copied to a file through
// a 512-byte buffer, each carriage return followed by a line feed, and a
// 0x1A end mark written when the file is closed. SET ALTERNATE TO ... APPEND
// writes over the old end mark.
//
// Opening and naming the file (the default extension "TXT", the home path
// rule) belong to the caller, which hands over an open file; this layer
// positions, buffers, marks and closes it.
#ifndef RUNTIME_SCREEN_ALTERNATE_FILE_H_
#define RUNTIME_SCREEN_ALTERNATE_FILE_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"

namespace runtime::screen {

inline constexpr std::size_t kAlternateBufferSize = 512;
// APPEND looks for the old end mark in this many bytes at the end.
inline constexpr std::size_t kEndMarkWindow = 512;
inline constexpr std::uint8_t kEndMark = 0x1A;

// An open file, as the alternate file needs it.
class ByteFile {
 public:
  virtual ~ByteFile() = default;
  // Writes all bytes at the current position (a short write is an error).
  virtual format::Status Write(std::span<const std::uint8_t> bytes) = 0;
  // Reads up to out.size() bytes at the current position; the count read.
  virtual format::Result<std::size_t> Read(std::span<std::uint8_t> out) = 0;
  virtual format::Result<std::uint32_t> Size() = 0;
  virtual format::Status Seek(std::uint32_t offset) = 0;
  virtual format::Status Close() = 0;
};

class AlternateFile {
 public:
  bool open() const { return file_ != nullptr; }
  bool on() const { return on_; }  // output goes to the file

  // SET ALTERNATE TO file [APPEND], after the caller created (or, with
  // APPEND, opened) the file: the open file is closed first. With append
  // the file is positioned at the first 0x1A byte of its last 512 bytes, or
  // at its end. Output stays off until SET ALTERNATE ON.
  format::Status Open(ByteFile& file, bool append);
  // SET ALTERNATE TO alone, CLOSE ALTERNATE and the end of the run: 0x1A,
  // the buffer written out, the file closed, output off. Nothing when no
  // file is open.
  format::Status Close();
  // SET ALTERNATE ON takes effect only while a file is open.
  void SetOn(bool on) { on_ = on && open(); }

  // Text output while on; nothing otherwise.
  format::Status Write(std::string_view text);
  // The column of the text in the file since its last line end (a memo
  // printed there keeps its block with it).
  int col() const { return col_; }

 private:
  format::Status Add(std::uint8_t byte);
  format::Status Flush();

  ByteFile* file_ = nullptr;
  bool on_ = false;
  std::array<std::uint8_t, kAlternateBufferSize> buffer_{};
  std::size_t used_ = 0;
  int col_ = 0;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_ALTERNATE_FILE_H_
