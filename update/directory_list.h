// The directories searched for target programs and the modification file:
// the current directory, then the elements of PATH, then those of SKAVPATH.
#ifndef UPDATE_DIRECTORY_LIST_H_
#define UPDATE_DIRECTORY_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace update {

// The current drive's current directory in full DOS form with a trailing
// "\" ("C:\" at the root, "C:\SKAV\" below it).
std::string CurrentDirectoryText(const platform::Dos& dos);

// Builds the search list. `current` is entry 1 as given. Every PATH and
// SKAVPATH element (split at ";", an empty element giving an empty entry)
// is trimmed, gets the current drive in front unless its second character
// is ":", is upper-cased and gets a trailing "\" unless empty or already
// ending with one. At most kMaxDirectories entries; an entry longer than
// kMaxDirectoryText is left out.
std::vector<std::string> BuildDirectoryList(std::string_view current, char drive_letter,
                                            std::string_view path, std::string_view skavpath);

// The same from the DOS environment.
std::vector<std::string> BuildDirectoryList(const platform::Dos& dos);

}  // namespace update

#endif  // UPDATE_DIRECTORY_LIST_H_
