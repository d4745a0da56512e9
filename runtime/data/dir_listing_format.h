// DIR: the plain listing of the files that match a name, or the table
// listing (record count, last update and size of every .DBF of a
// directory), a summary and the free space of the drive, 23 lines to a
// page. Only the first bytes of each table file are read. Output, keys and
// the date format come through `DirOutput`, which the module's glue
// implements over the screen alone.
//
// Table listing line, 0-based positions:
//   0..11   name, left-aligned
//   16..25  record count, right-aligned
//   31..    last update in the SET DATE format (8, or 10 with SET CENTURY)
//   41..50  size in bytes, right-aligned (43..52 with SET CENTURY)
#ifndef RUNTIME_DATA_DIR_LISTING_FORMAT_H_
#define RUNTIME_DATA_DIR_LISTING_FORMAT_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"

namespace runtime::data {

inline constexpr std::string_view kDirHeading =
    "Database Files    # Records    Last Update     Size";
inline constexpr std::string_view kDirPrompt = "Press any key to continue ... ";
// Lines to a page: after this many the prompt waits for a key.
inline constexpr int kDirPageLines = 23;
inline constexpr int kDirNamesPerRow = 4;
inline constexpr int kEscKey = 27;

class DirOutput {
 public:
  virtual ~DirOutput() = default;
  virtual void Text(std::string_view text) = 0;
  virtual void LineEnd() = 0;
  // Waits for a key and returns it.
  virtual int WaitKey() = 0;
  // SET ESCAPE is on and ESC waits in the keyboard (the key is taken).
  virtual bool EscapePending() = 0;
  // The header's last-update date (year as LUPDATE() reads it: 1900 + the
  // byte) in the SET DATE format; returns the length written into `out`.
  virtual std::size_t FormatDate(int year, int month, int day, std::span<char> out) = 0;
  virtual bool century() const = 0;
};

// `resolved`: the full name, or nothing when the name could not be
// resolved (then "None" is shown). A name ending in "\" lists the tables of
// that directory.
void ListDirectory(platform::Dos& dos, std::optional<std::string_view> resolved, DirOutput& out);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DIR_LISTING_FORMAT_H_
