// The telnet board: a listening socket whose every connection is a line of
// one host, so that all callers share the one loaded module (its run slots,
// open-file table and locks). A caller logs in against the users file,
// runs the board's program and is hung up when it ends; what the program
// changed in the caller's user record is saved back to the users file.
//
// Limits: at most `lines` callers at once (a caller beyond them is told
// that all lines are busy and hung up), a time to log in, a number of
// tries for the password (each failure waits before the next prompt), a
// number of failures from one address (10 in 15 minutes, then that
// address may not log in until 15 minutes after its last failure), an
// idle limit while the program waits for a key, a limit on the length
// of a call and one on how long a write to a caller may block.
#ifndef PLATFORM_HOST_TELNET_SERVER_H_
#define PLATFORM_HOST_TELNET_SERVER_H_

#include <atomic>
#include <iosfwd>
#include <string>

#include "platform/host/caller_line.h"
#include "platform/host/host.h"
#include "platform/host/user_record.h"

namespace platform {

// The most lines one module serves (its run slots).
inline constexpr int kMaxBoardLines = 17;

struct BoardOptions {
  std::string address = "127.0.0.1";
  int port = 2323;         // 0: the system chooses
  int lines = 1;           // 1 to kMaxBoardLines
  std::string users_path;  // empty: no login, every caller is the guest
  UserFields guest;
  std::string tail;  // the program part and the rest of the command tail
  std::uint8_t options = 0;
  Dos* dos = nullptr;
  Charset charset = Charset::kUtf8;
  int idle_seconds = 300;
  int call_minutes = 0;  // 0: no limit
  int login_seconds = 60;
  int login_tries = 3;
  int failure_delay_ms = 2000;
  // How long one write to a caller may block before the caller counts as
  // gone and is hung up (a caller who never reads must not hold a line);
  // 0: no limit.
  int send_timeout_ms = 30000;
};

// Splits "ADDR:PORT" ("[::1]:PORT" for IPv6); false for a bad form.
bool ParseListen(const std::string& text, std::string& address, int& port);

// Serves until `stop` becomes true (checked at least every 200 ms), then
// hangs up every caller, lets their runs end and returns 0. Writes
// "listening on ADDR:PORT" (with the port the system chose) to `log` once
// the socket listens. Returns 2 when the socket cannot be had.
int ServeBoard(Host& host, const BoardOptions& options, const std::atomic<bool>& stop,
               std::ostream& log);

}  // namespace platform

#endif  // PLATFORM_HOST_TELNET_SERVER_H_
