// Text import of APPEND FROM ... SDF / DELIMITED: the text pseudo-table
// (one line is one record) and the reading of one line into a record of
// the receiving table's fields. Bytes from outside: any content, of any
// length, gives records or an error code, never more.
//
// Lines and the end of the text:
//   a line ends at CR, LF, CR LF or LF CR (each one line end);
//   0x1A or the end of the file ends the text; a last line without a line
//   end still counts, but an empty text (or one that starts with 0x1A)
//   has no line at all, so it appends no record.
// Lines of any length are read through one buffer; nothing is kept of a
// line but the fields taken from it.
#ifndef RUNTIME_DATA_TEXT_IMPORT_READER_H_
#define RUNTIME_DATA_TEXT_IMPORT_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/data/dbf_layout.h"
#include "runtime/data/text_export_line.h"
#include "runtime/data/transfer_format.h"

namespace runtime::data {

// The text pseudo-table's reading position: a cursor over the bytes of the
// current line.
//   Peek()   the next byte of the line, or kLineEnd at its end
//   Next()   passes one byte of the line
//   NextLine() passes the rest of the line and its line end: one SKIP
class TextCursor {
 public:
  static constexpr int kLineEnd = -1;

  // REQUIRES: `handle` is open for reading. Positions on line 1.
  format::Status Start(platform::Dos& dos, int handle);
  // GO TOP: back to line 1 (record 1).
  format::Status Rewind();
  // GO n: rewinds, then passes n - 1 lines.
  format::Status GoTo(std::uint32_t line);

  int Peek() {
    const int b = Byte();
    return b < 0 || b == '\r' || b == '\n' || b == kEndOfData ? kLineEnd : b;
  }
  void Next() {
    if (Peek() != kLineEnd) ++pos_;
  }
  format::Status NextLine();

  // True when no line is left: the text ended (EOF of the pseudo-table).
  bool at_end() { return Byte() < 0 || Byte() == kEndOfData; }
  std::uint32_t line() const { return line_; }
  // A read error met while filling the buffer (the text then ends there).
  format::Status status() const { return status_; }

 private:
  // The byte at the position, or -1 at the end of the file.
  int Byte() {
    if (pos_ == fill_ && !Fill()) return -1;
    return buffer_[pos_];
  }
  bool Fill();

  platform::Dos* dos_ = nullptr;
  int handle_ = 0;
  std::size_t pos_ = 0;
  std::size_t fill_ = 0;
  bool eof_ = false;
  std::uint32_t line_ = 1;
  format::Status status_;
  std::array<std::uint8_t, kTextBufferSize> buffer_{};
};

// Reads the current line into `record` (the pseudo-table's record, with
// the fields of the receiving table): the record is first made blank, then
// the fields are read in table order; once the line end is reached, every
// further field stays blank. Leaves the cursor inside the line (NextLine
// passes the rest). REQUIRES: every field lies inside `record`.
void ImportLine(TextCursor& text, const TextFormat& format, std::span<const FieldInfo> fields,
                std::span<std::uint8_t> record);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_TEXT_IMPORT_READER_H_
