// Session helpers.
#include "update/session.h"

#include "update/text.h"

namespace update {

// Formats I/O failures and issue dates as text for the session, and closes its open handle when
// the session ends.
Fatal IoError(std::string_view what, std::string_view path, platform::DosError error) {
  std::string m = "I/O error ";
  m += std::to_string(platform::DosErrorNumber(error));
  m += " ";
  m += what;
  m += " ";
  m += path;
  m += "!";
  return Fatal{m, 1};
}

Session::~Session() {
  // A negative handle means none is open. The result is dropped because a destructor has no way to
  // return it.
  if (mod_handle >= 0) (void)dos.Close(mod_handle);
}

std::string Session::issue_date() const {
  return TwoDigits(issue_month) + "-" + TwoDigits(issue_day) + "-" + TwoDigits(issue_year);
}

std::string Session::issue_date_long() const {
  return DateText(issue_day, issue_month, issue_year);
}

}  // namespace update
