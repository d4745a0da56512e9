// Fuzz target: any bytes from a telnet caller. A negotiating connection and
// a door's plain one each read them from a socket to the caller's hang-up,
// then send part of them back. Nothing may crash; the keys that come out
// hold no more bytes than went in, and the window size stays in range.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/host/telnet_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32768) return 0;
  signal(SIGPIPE, SIG_IGN);
  for (bool negotiate : {true, false}) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    // The caller's side: one thread types the bytes and hangs up, another
    // reads all the connection sends (a caller that never read its replies
    // would stall the connection's writes; that is not what is fuzzed here).
    std::thread typist([&] {
      std::size_t sent = 0;
      while (sent < size) {
        const ssize_t n = send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(fds[0], SHUT_WR);
    });
    std::thread reader([&] {
      char buf[4096];
      while (recv(fds[0], buf, sizeof buf, 0) > 0) {
      }
    });
    std::string keys;
    {
      platform::TelnetConnection c(fds[1], negotiate, true);
      for (int i = 0; i < 100000 && c.Receive(1000, keys, -1); ++i) {
      }
      if (keys.size() > size) std::abort();
      if (c.width() < 0 || c.height() < 0 || c.width() > 65535 || c.height() > 65535) std::abort();
      (void)c.SendBytes(std::string_view(reinterpret_cast<const char*>(data), size / 4));
    }  // closes fds[1]: the reader sees the end
    typist.join();
    reader.join();
    close(fds[0]);
  }
  return 0;
}
