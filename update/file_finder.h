// Finds target programs (and the modification file) in the directory list,
// remembering names found and names searched in vain.
#ifndef UPDATE_FILE_FINDER_H_
#define UPDATE_FILE_FINDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace update {

// True for a plain file name: 1 to 12 characters, no drive, no directory
// separators, no wildcards, not "." or "..". Names from the modification
// file must be plain so that a record can only patch a file inside a
// searched directory.
bool IsPlainFileName(std::string_view name);
// True for a name without wildcards, 1 to 12 characters.
bool IsUserFileName(std::string_view name);

class FileFinder {
 public:
  FileFinder(platform::Dos& dos, std::vector<std::string> directories)
      : dos_(dos), directories_(std::move(directories)) {}

  // The directory holding `name` when its size is `size` (0: any size).
  // The first search of a name fixes its directory and size for the run.
  // Only plain names are searched, unless `user_name` says the name comes
  // from the user's own command line (the modification file), where a
  // relative path such as "SUB\ALT.BIN" is the user's choice; wildcards
  // are refused there too.
  std::optional<std::string> Find(std::string_view name, std::uint32_t size,
                                  bool user_name = false);

  // The size of `path` when it exists (any attributes), else nothing.
  static std::optional<std::uint32_t> FileSizeOf(platform::Dos& dos, std::string_view path);

  const std::vector<std::string>& directories() const { return directories_; }

 private:
  struct Found {
    std::string name;
    std::string directory;
    std::uint32_t size;
  };

  platform::Dos& dos_;
  std::vector<std::string> directories_;
  std::vector<Found> found_;
  std::vector<std::string> not_found_;
};

}  // namespace update

#endif  // UPDATE_FILE_FINDER_H_
