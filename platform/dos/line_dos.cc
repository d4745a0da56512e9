/*
 * Builds the environment a line sees from the stored settings and looks names up in it. GetEnv
 * goes through Environment(), which runs LineEnvironment afresh each time, so a new line number
 * shows at the next lookup. ValidEnvironmentSetting stands apart as a stricter check:
 * LineEnvironment itself passes over just the entries without "=".
 */
#include "platform/dos/line_dos.h"

#include <algorithm>

namespace platform {
namespace {

// A DOS program copies an environment string into buffers of its own; the
// length of a DOS command line is the common bound.
constexpr std::size_t kMaxEnvironmentSetting = 127;
constexpr std::size_t kMaxEnvironmentName = 32;

}  // namespace

bool ValidEnvironmentSetting(std::string_view setting) {
  if (setting.size() > kMaxEnvironmentSetting) return false;
  const std::size_t eq = setting.find('=');
  if (eq == 0 || eq == std::string_view::npos || eq > kMaxEnvironmentName) return false;
  for (std::size_t i = 0; i < setting.size(); ++i) {
    const auto c = static_cast<unsigned char>(setting[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (i < eq && c == ' ') return false;
  }
  return true;
}

std::vector<std::string> LineEnvironment(const std::vector<std::string>& settings, int line) {
  std::vector<std::string> out;
  for (const std::string& s : settings) {
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = DosUpper(std::string_view(s).substr(0, eq));
    // The "=" in the prefix keeps PATH from erasing PATHX=1. Since the old entry goes and the new
    // one is appended, a repeated name takes the place of its last setting.
    std::erase_if(out, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    out.push_back(name + s.substr(eq));
  }
  if (line >= 0) {
    bool has_node = false;
    for (const std::string& e : out) has_node = has_node || e.rfind("NODE=", 0) == 0;
    if (!has_node) out.push_back("NODE=" + std::to_string(line));
  }
  return out;
}

std::optional<std::string> LineDos::GetEnv(std::string_view name) const {
  const std::string wanted = DosUpper(name);
  for (const std::string& entry : Environment()) {
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos && DosUpper(std::string_view(entry).substr(0, eq)) == wanted)
      return entry.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace platform
