// Whole-file conveniences over any Dos, for front ends and tests: read a
// file into a string, write a string as a file. Each opens, transfers and
// closes through the Dos interface, so it fails as the Dos fails.
#ifndef PLATFORM_DOS_DOS_FILES_H_
#define PLATFORM_DOS_DOS_FILES_H_

#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace platform {

DosResult<std::string> ReadWholeFile(Dos& dos, std::string_view path);
// Creates (or truncates) the file and writes `contents`; a short write is
// kDiskFull.
DosError WriteWholeFile(Dos& dos, std::string_view path, std::string_view contents);

}  // namespace platform

#endif  // PLATFORM_DOS_DOS_FILES_H_
