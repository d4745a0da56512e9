// Fuzz target: any bytes from a telnet caller. A negotiating connection and
// a door's plain one each read them from a socket to the caller's hang-up,
// then send the same bytes back. Nothing may crash; the keys that come out
// hold no more bytes than went in, and the window size stays in range.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/telnet_connection.h"

namespace {

// Reads whatever the connection sent, so that its writes never block.
void Drain(int fd) {
  char buf[4096];
  while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32768) return 0;  // one socket buffer's worth
  signal(SIGPIPE, SIG_IGN);
  for (bool negotiate : {true, false}) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t n = send(fds[0], data + sent, size - sent, 0);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    shutdown(fds[0], SHUT_WR);
    std::string keys;
    {
      platform::TelnetConnection c(fds[1], negotiate, true);
      Drain(fds[0]);
      for (int i = 0; i < 100000 && c.Receive(0, keys); ++i) Drain(fds[0]);
      if (keys.size() > size) std::abort();
      if (c.width() < 0 || c.height() < 0 || c.width() > 65535 || c.height() > 65535) std::abort();
      (void)c.SendBytes(std::string_view(reinterpret_cast<const char*>(data), size / 4));
      Drain(fds[0]);
    }
    close(fds[0]);
  }
  return 0;
}
