// Drop files: the caller's details a bulletin-board system writes for a
// door before it starts it. Three layouts, all text with one field a line
// (CR LF or LF):
//   DOOR.SYS      52 lines: 4 node, 10 name, 11 location, 15 security,
//                 18 seconds left, 19 minutes left, 20 graphics "GR"/"NG"/
//                 "7E", 21 screen length, 36 alias (line 14 holds the
//                 caller's password: never read, logged or kept)
//   DORINFOn.DEF  13 lines: 4 port ("COM0" local), 7 and 8 first and last
//                 name, 9 location, 10 graphics 0/1/2, 11 security, 12
//                 minutes left; the node is the n of the file name
//   DOOR32.SYS    11 lines: 1 connection type (0 local, 1 serial, 2
//                 telnet), 2 the inherited handle, 6 name, 7 alias, 8
//                 security, 9 minutes left, 10 emulation, 11 node
// Fields a door does not need are skipped; lines after the last used one
// are optional and ignored.
#ifndef PLATFORM_HOST_DROP_FILE_H_
#define PLATFORM_HOST_DROP_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class DropFileKind { kDoorSys, kDorinfo, kDoor32 };

enum class DropConnection { kLocal, kSerial, kTelnet };

struct DropInfo {
  DropFileKind kind = DropFileKind::kDoorSys;
  std::string name;  // real name
  std::string alias;
  std::string location;
  int security = 0;
  int seconds_left = 0;  // 0: not given
  bool ansi = false;
  bool graphics = false;  // 8-bit CP437 characters
  int screen_length = 0;  // 0: not given
  int node = 1;
  DropConnection connection = DropConnection::kLocal;
  int handle = -1;  // door32: the inherited descriptor
};

// The layout a drop file's name names (DOOR.SYS, DORINFOn.DEF, DOOR32.SYS,
// any case); nullopt for another name. `node` receives the n of
// DORINFOn.DEF (1 for DORINFO1.DEF; letters A.. stand for 10 on).
std::optional<DropFileKind> DropFileKindOf(std::string_view file_name, int& node);

struct DropFileResult {
  std::optional<DropInfo> info;
  std::string error;  // names the line
};
DropFileResult ParseDropFile(DropFileKind kind, std::string_view text, int node_from_name = 1);

}  // namespace platform

#endif  // PLATFORM_HOST_DROP_FILE_H_
