/*
 * Reads the three drop file layouts DOOR.SYS, DORINFO and DOOR32.SYS into one DropInfo.
 * DropFileKindOf picks the layout from the file's name; ParseDropFile then splits the text into
 * numbered lines and hands them to that layout's parser. A parser looks its fields up by line
 * number and returns either a filled DropInfo with an empty error or no DropInfo and a message
 * naming the line. DORINFO carries its node number in the file name, so the node from
 * DropFileKindOf has to be passed on to ParseDropFile; the other two layouts read it from the
 * text.
 */
#include "platform/host/drop_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace platform {
namespace {

// Blank lines are kept, since fields are found by line number, but a final newline adds no line:
// "a\r\n\r\nb\n" gives "a", "" and "b". The views point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The casts are needed: a byte from 0x80 up can be negative as a char, which isspace does not
// accept.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Lines are numbered from 1 as the layouts count them. Holds views only, so the text must outlive
// it.
class Fields {
 public:
  explicit Fields(std::string_view text) : lines_(SplitLines(text)) {}
  bool has(int n) const { return n >= 1 && static_cast<std::size_t>(n) <= lines_.size(); }
  std::string text(int n) const {
    return has(n) ? Trimmed(lines_[static_cast<std::size_t>(n - 1)]) : std::string();
  }
  // A decimal number at the start of the line (DORINFO's speed line holds
  // more after it); nullopt for none.
  std::optional<long> number(int n) const {
    const std::string t = text(n);
    long v = 0;
    const char* begin = t.data();
    const auto r = std::from_chars(begin, t.data() + t.size(), v);
    // "19200 BAUD" gives 19200. An empty line, a leading '+' or a number too big for long gives
    // nullopt.
    if (r.ec != std::errc() || r.ptr == begin) return std::nullopt;
    return v;
  }
  std::size_t count() const { return lines_.size(); }

 private:
  std::vector<std::string_view> lines_;
};

int Clamp(long v, int lo, int hi) { return static_cast<int>(std::clamp<long>(v, lo, hi)); }

DropFileResult Missing(const char* layout, int line, const char* what) {
  return {std::nullopt,
          std::string(layout) + " line " + std::to_string(line) + ": " + what + " missing"};
}

constexpr int kMaxSeconds = 24 * 60 * 60;

// A minutes line of a drop file in seconds, at most a day. The minutes are
// clamped first: a huge count must not overflow the multiplication.
int MinutesToSeconds(long minutes) {
  // 100000 minutes become 1440, then 86400 seconds; a negative count becomes 0.
  return Clamp(std::clamp<long>(minutes, 0, kMaxSeconds / 60) * 60, 0, kMaxSeconds);
}

DropFileResult ParseDoorSys(const Fields& f) {
  if (!f.has(21)) return Missing("DOOR.SYS", static_cast<int>(f.count()) + 1, "a field");
  DropInfo d;
  d.kind = DropFileKind::kDoorSys;
  const std::string port = Upper(f.text(1));
  // A test of the prefix alone: "COM0:" is local, "COM1:" serial.
  d.connection = port.rfind("COM0", 0) == 0 ? DropConnection::kLocal : DropConnection::kSerial;
  const auto node = f.number(4);
  if (!node) return Missing("DOOR.SYS", 4, "the node number");
  d.node = Clamp(*node, 1, 254);
  d.name = f.text(10);
  d.location = f.text(11);
  const auto security = f.number(15);
  if (!security) return Missing("DOOR.SYS", 15, "the security level");
  d.security = Clamp(*security, 0, 255);
  // Seconds are finer than minutes: the seconds line wins when it is there.
  if (const auto seconds = f.number(18); seconds && *seconds > 0) {
    d.seconds_left = Clamp(*seconds, 0, kMaxSeconds);
  } else if (const auto minutes = f.number(19); minutes && *minutes > 0) {
    // With no positive number on either line, seconds_left keeps its initial value.
    d.seconds_left = MinutesToSeconds(*minutes);
  }
  const std::string graphics = Upper(f.text(20));
  d.ansi = graphics == "GR";
  d.graphics = graphics == "GR";
  if (const auto length = f.number(21); length && *length > 0)
    d.screen_length = Clamp(*length, 1, 255);
  d.alias = f.text(36);
  if (d.name.empty()) return Missing("DOOR.SYS", 10, "the user's name");
  return {d, {}};
}

DropFileResult ParseDorinfo(const Fields& f, int node) {
  if (!f.has(12)) return Missing("DORINFO", static_cast<int>(f.count()) + 1, "a field");
  DropInfo d;
  d.kind = DropFileKind::kDorinfo;
  d.node = Clamp(node, 1, 254);
  const std::string port = Upper(f.text(4));
  // Compared whole, so "COM01" is serial here.
  d.connection =
      port == "COM0" || port == "COM0:" ? DropConnection::kLocal : DropConnection::kSerial;
  // The outer trim drops the joining space when one half is empty, and leaves an empty name when
  // both are.
  d.name = Trimmed(f.text(7) + " " + f.text(8));
  d.location = f.text(9);
  // An unreadable value counts as 0: neither ANSI nor graphics.
  const auto graphics = f.number(10).value_or(0);
  d.ansi = graphics == 1;
  d.graphics = graphics == 1 || graphics == 2;
  const auto security = f.number(11);
  if (!security) return Missing("DORINFO", 11, "the security level");
  d.security = Clamp(*security, 0, 255);
  if (const auto minutes = f.number(12); minutes && *minutes > 0)
    d.seconds_left = MinutesToSeconds(*minutes);
  if (d.name.empty()) return Missing("DORINFO", 7, "the user's name");
  return {d, {}};
}

DropFileResult ParseDoor32(const Fields& f) {
  if (!f.has(11)) return Missing("DOOR32.SYS", static_cast<int>(f.count()) + 1, "a field");
  DropInfo d;
  d.kind = DropFileKind::kDoor32;
  const auto type = f.number(1);
  if (!type || *type < 0 || *type > 2) return Missing("DOOR32.SYS", 1, "a connection type 0-2");
  d.connection = *type == 0   ? DropConnection::kLocal
                 : *type == 1 ? DropConnection::kSerial
                              : DropConnection::kTelnet;
  const auto handle = f.number(2);
  // A local caller's handle line is ignored, whatever it holds.
  if (d.connection != DropConnection::kLocal) {
    if (!handle || *handle < 0 || *handle > 65535)
      return Missing("DOOR32.SYS", 2, "the connection's handle");
    d.handle = static_cast<int>(*handle);
  }
  d.name = f.text(6);
  d.alias = f.text(7);
  const auto security = f.number(8);
  if (!security) return Missing("DOOR32.SYS", 8, "the security level");
  d.security = Clamp(*security, 0, 255);
  if (const auto minutes = f.number(9); minutes && *minutes > 0)
    d.seconds_left = MinutesToSeconds(*minutes);
  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 full graphics: all but ASCII are
  // 8-bit; Avatar speaks no ANSI.
  const auto emulation = f.number(10).value_or(0);
  d.ansi = emulation == 1 || emulation >= 3;
  d.graphics = emulation >= 1;
  const auto node = f.number(11);
  if (!node) return Missing("DOOR32.SYS", 11, "the node number");
  d.node = Clamp(*node, 1, 254);
  // The alias stands in for an absent name, so only a file with neither is refused.
  if (d.name.empty()) d.name = d.alias;
  if (d.name.empty()) return Missing("DOOR32.SYS", 6, "the user's name");
  return {d, {}};
}

}  // namespace

std::optional<DropFileKind> DropFileKindOf(std::string_view file_name, int& node) {
  const std::size_t slash = file_name.find_last_of("/\\");
  const std::string name =
      Upper(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1));
  // Set before any match, so `node` is overwritten even when the name is not recognised.
  node = 1;
  if (name == "DOOR.SYS") return DropFileKind::kDoorSys;
  if (name == "DOOR32.SYS") return DropFileKind::kDoor32;
  // 12 is "DORINFO", one node character and ".DEF". Testing the size first keeps name[7] and
  // substr(8) in range.
  if (name.size() == 12 && name.rfind("DORINFO", 0) == 0 && name.substr(8) == ".DEF") {
    const char n = name[7];
    if (n >= '1' && n <= '9') {
      node = n - '0';
      return DropFileKind::kDorinfo;
    }
    if (n >= 'A' && n <= 'Z') {
      // Letters carry on after 9: 'A' is node 10, 'Z' is 35. '0' is no node, and the name is not
      // recognised.
      node = 10 + (n - 'A');
      return DropFileKind::kDorinfo;
    }
  }
  return std::nullopt;
}

DropFileResult ParseDropFile(DropFileKind kind, std::string_view text, int node_from_name) {
  const Fields f(text);
  switch (kind) {
    case DropFileKind::kDoorSys:
      return ParseDoorSys(f);
    case DropFileKind::kDorinfo:
      return ParseDorinfo(f, node_from_name);
    case DropFileKind::kDoor32:
      return ParseDoor32(f);
  }
  return {std::nullopt, "unknown drop file layout"};
}

}  // namespace platform
