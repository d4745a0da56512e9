// The commands that handle whole files by name: COPY FILE, RENAME, ERASE
// (DELETE FILE) and TYPE. Names come in resolved (full DOS paths); nothing
// here opens a file as a table. Output and keys go through `TypeOutput`,
// which the module's glue implements over the screen or the printer.
#ifndef RUNTIME_DATA_FILE_COMMANDS_OPS_H_
#define RUNTIME_DATA_FILE_COMMANDS_OPS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/error_codes.h"
#include "format/status.h"
#include "platform/dos/dos.h"

namespace runtime::data {

namespace code {
using format::ErrorCode;
// TYPE that cannot open its file, RENAME that fails otherwise. ON ERROR may take it.
inline constexpr ErrorCode kFileCommandFailed = format::Trappable(format::ErrorCodeFromNumber(1));
// RENAME onto a name that exists. ON ERROR may take it.
inline constexpr ErrorCode kRenameTargetExists = format::Trappable(format::ErrorCodeFromNumber(7));
}  // namespace code

// COPY FILE's smallest buffer; a larger one is a multiple of it.
inline constexpr std::size_t kCopyBlock = 512;

// COPY FILE a TO b: a opened for reading (a missing file is the mapped DOS
// error, 1), b created or truncated, the bytes copied a buffer at a time
// (`buffer` cut down to whole 512-byte blocks) with `poll` called after each
// block; a short read ends the copy. Copying a file onto itself is refused
// (1, before b is truncated): it would empty the file.
using PollFn = void (*)(void* context);
format::Status CopyWholeFile(platform::Dos& dos, std::string_view from, std::string_view to,
                             std::span<std::uint8_t> buffer, PollFn poll = nullptr,
                             void* context = nullptr);

// RENAME a TO b: 7 when DOS refuses for lack of access (b exists), 1 for
// any other failure.
format::Status RenameFile(platform::Dos& dos, std::string_view from, std::string_view to);

// ERASE: deletes the file and reports nothing. `in_use` says whether a work
// area has the file open: such a file is left in place, since deleting it
// under an open table would lose it.
void EraseFile(platform::Dos& dos, std::string_view path, bool in_use);

// Where TYPE sends its text.
class TypeOutput {
 public:
  virtual ~TypeOutput() = default;
  virtual void Text(std::string_view text) = 0;
  virtual void LineEnd() = 0;
  // SET ESCAPE is on and ESC waits in the keyboard (the key is taken).
  virtual bool EscapePending() = 0;
};

// Characters TYPE collects before it outputs a line as it stands.
inline constexpr std::size_t kTypeLineLength = 250;

// TYPE: a line end first, then the file in 512-byte blocks: TAB to the next
// multiple of 8 (at least one blank), LF dropped, CR a line end, 0x1A or
// the end of the file the last line; other bytes pass. 1 when the file
// cannot be opened.
format::Status TypeFile(platform::Dos& dos, std::string_view path, TypeOutput& out);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_FILE_COMMANDS_OPS_H_
