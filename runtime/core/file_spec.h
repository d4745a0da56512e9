// File specifications: every file name the runtime opens is parsed into
// drive, directory (up to 80 characters), name (8 kept), extension (3) and
// composed into a full DOS path, with the caller's default extension and the
// run's (or DOS's) default drive and directory.
#ifndef RUNTIME_CORE_FILE_SPEC_H_
#define RUNTIME_CORE_FILE_SPEC_H_

#include <cstdint>
#include <string_view>

#include "format/status.h"
#include "runtime/core/run.h"

namespace platform {
class Dos;
}

namespace runtime {

struct SpecDefaults {
  std::string_view extension;  // "NAX", "DBF", ...
  char drive = 0;              // the program's drive, 0 = none yet
  std::string_view directory;  // the program's directory ("\DIR"), "" = none
};

// Parses the name at the start of `text` and composes its full path.
// `rest` receives the text after the name and the blanks behind it.
// Errors: 1116 for a composed path over 80 characters or an empty name; DOS
// errors of the current-directory lookup as mapped codes.
format::Status ParseFileSpec(std::string_view text, const SpecDefaults& defaults,
                             platform::Dos& dos, FileSpec& out, std::string_view& rest);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, MSB first) of the text with
// a-z upper-cased: the identity of a file in the open-file table.
std::uint16_t PathCrc(std::string_view text);

}  // namespace runtime

#endif  // RUNTIME_CORE_FILE_SPEC_H_
