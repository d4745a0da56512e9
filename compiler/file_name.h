// The file-name rule: turns a name from the command line, a control file or
// a procedure reference into the path that is opened, with a default
// extension. Names are upper-cased (a-z only) and cut to DOS sizes: 8
// characters of base name, "." and 3 of extension, 80 of path. "/" counts as
// a directory separator beside "\" and ":" so that host paths work.
#ifndef COMPILER_FILE_NAME_H_
#define COMPILER_FILE_NAME_H_

#include <string>
#include <string_view>

namespace compiler {

struct FileName {
  std::string path;       // directory + base + extension, at most 80 characters
  std::string directory;  // up to and including the last separator; may be empty
  std::string base;       // at most 8 characters
  std::string extension;  // "." and up to 3 characters
  bool cut = false;       // the path was longer than 80 characters
};

FileName ApplyFileNameRule(std::string_view text, std::string_view default_extension);

}  // namespace compiler

#endif  // COMPILER_FILE_NAME_H_
