// One run of the utility after the modification file has been loaded: the
// open modification file, the program table and the issue date. The patch
// engine and the description reader work on it.
//
// Fatal conditions do not end the process from inside the library: they
// come back as a `Fatal` (the line to print and the exit code) and the
// driver prints it and ends.
#ifndef UPDATE_SESSION_H_
#define UPDATE_SESSION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "update/file_finder.h"
#include "update/mod_file.h"
#include "update/program_table.h"

namespace update {

struct Fatal {
  std::string message;  // printed as one line
  int exit_code = 1;
};

// The wording of the report of an unexpected DOS failure that ends the run.
Fatal IoError(std::string_view what, std::string_view path, platform::DosError error);

struct Session {
  explicit Session(platform::Dos& d) : dos(d) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  platform::Dos& dos;
  std::string mod_path;  // directory + file name
  int mod_handle = -1;
  std::unique_ptr<ModReader> reader;
  std::vector<Program> programs;  // program k is programs[k - 1]
  int issue_month = 1, issue_day = 1, issue_year = 0;

  // "MM-DD-YY".
  std::string issue_date() const;
  // "DD-Mon-YY", as the full-screen title shows it.
  std::string issue_date_long() const;
};

}  // namespace update

#endif  // UPDATE_SESSION_H_
