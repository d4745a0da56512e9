// A caller on a telnet socket. The protocol (IAC commands, option
// negotiation, subnegotiation, the doubled 0xFF of binary data) is
// libtelnet's; this class only feeds it the socket's bytes and keeps what it
// learns: the caller's window size (NAWS).
//
// The board's server asks for: binary both ways (8-bit CP437 or UTF-8
// without mangling), the server's echo and suppress go-ahead (character at
// a time, no local echo) and the window size. A door on a socket that a BBS
// hands over negotiates nothing (the BBS has done it) but still speaks the
// protocol: 0xFF is doubled and the caller's commands are taken out.
#ifndef PLATFORM_HOST_TELNET_CONNECTION_H_
#define PLATFORM_HOST_TELNET_CONNECTION_H_

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/host/caller_line.h"

struct telnet_t;
union telnet_event_t;

namespace platform {

class TelnetConnection : public Connection {
 public:
  // Takes ownership of the socket `fd` when `owns` (closes it at the end).
  TelnetConnection(int fd, bool negotiate, bool owns);
  ~TelnetConnection() override;
  TelnetConnection(const TelnetConnection&) = delete;
  TelnetConnection& operator=(const TelnetConnection&) = delete;

  bool Receive(int timeout_ms, std::string& out, int wake_fd) override;
  void TakeReplies(std::string& wire) override;
  void Encode(std::string_view bytes, std::string& wire) override;
  bool WriteWire(std::string_view wire) override;
  long WriteNow(std::string_view wire) override;

  // The caller's window, once the client has told it (0 until then).
  int width() const { return width_; }
  int height() const { return height_; }
  // Whether the client agreed to binary data in both directions.
  bool binary() const { return binary_in_ && binary_out_; }
  // Reads for up to `ms` until the client has answered the window-size
  // request (and told its size when it agreed), keeping any keys typed
  // meanwhile for Receive. Only a connection that negotiates asks.
  void AwaitWindowSize(int ms);
  // Gives keys back to be read first by the next Receive (what a caller
  // typed ahead of a line the host has read).
  void Unread(std::string_view keys) { early_.insert(0, keys); }
  // Ends the connection from the host's side: both ways shut, so that a
  // line still waiting on it sees the caller gone.
  void Hangup();
  int fd() const { return fd_; }

 private:
  static void OnEvent(telnet_t* telnet, ::telnet_event_t* event, void* self);

  int fd_;
  bool owns_;
  // The protocol's state, taken by Receive (the reader) and Encode (the
  // line) in turn; never held across a wait or a write.
  std::mutex mu_;
  telnet_t* telnet_ = nullptr;
  std::string* sink_ = nullptr;  // where data events go during Receive
  std::string* wire_ = nullptr;  // where send events go during Encode
  std::string replies_;          // send events of Receive: owed to the caller
  // More answers owed than this, and the peer is taken for gone.
  static constexpr std::size_t kMaxOwedReplies = 65536;
  std::atomic<bool> send_failed_{false};
  std::atomic<bool> closed_{false};
  int width_ = 0;
  int height_ = 0;
  bool binary_in_ = false;
  bool binary_out_ = false;
  bool naws_answered_ = false;
  std::string early_;  // keys that came while AwaitWindowSize read
};

}  // namespace platform

#endif  // PLATFORM_HOST_TELNET_CONNECTION_H_
