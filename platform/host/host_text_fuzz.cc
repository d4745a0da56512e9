// Fuzz target over the texts the host reads from outside: drop files (from
// the BBS), the users file and the configuration file (from the sysop), and
// the keys of a UTF-8 caller. None may crash; a users file that parses
// must come back the same from its written form; a drop file that parses
// names a caller, a node and a security level in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/host/cp437.h"
#include "platform/host/drop_file.h"
#include "platform/host/host_config.h"
#include "platform/host/users_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto kind : {platform::DropFileKind::kDoorSys, platform::DropFileKind::kDorinfo,
                    platform::DropFileKind::kDoor32}) {
    const auto r = platform::ParseDropFile(kind, text, 3);
    if (r.info && (r.info->security < 0 || r.info->security > 255 || r.info->node < 1 ||
                   r.info->node > 254 || r.info->name.empty()))
      std::abort();
  }
  const auto users = platform::ParseUsersFile(text);
  if (users.file) {
    const auto again = platform::ParseUsersFile(platform::FormatUsersFile(*users.file));
    if (!again.file || again.file->users.size() != users.file->users.size()) std::abort();
    for (std::size_t i = 0; i < users.file->users.size(); ++i) {
      const auto& a = users.file->users[i];
      const auto& b = again.file->users[i];
      if (a.name != b.name || a.hash != b.hash || platform::RecordOf(a) != platform::RecordOf(b))
        std::abort();
    }
  }
  (void)platform::ConfigArguments(text);
  platform::Utf8KeyDecoder keys;
  for (std::uint8_t b : std::basic_string_view<std::uint8_t>(data, size)) {
    std::uint8_t k = 0;
    // A whole sequence never gives NUL: only the NUL byte itself does.
    if (keys.Feed(b, k) && k == 0 && b != 0) std::abort();
  }
  return 0;
}
