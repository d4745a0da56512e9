// Directory search with found and not-found caches.
#include "update/file_finder.h"

#include "update/limits.h"
#include "update/text.h"

namespace update {

// Answers which directory of an ordered list holds a file, asking two caches before the disk. Find
// upper-cases the name, tries the found cache, then the not-found cache, then one of the two name
// checks, and only after that probes the directories through FileSizeOf. The first directory with
// the name settles the answer even if the size differs, so later copies are not considered.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileName) return false;
  if (name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool IsUserFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileName) return false;
  return name.find_first_of("*?") == std::string_view::npos;
}

std::optional<std::uint32_t> FileFinder::FileSizeOf(platform::Dos& dos, std::string_view path) {
  platform::FindData data;
  constexpr std::uint8_t kAny = platform::attr::kReadOnly | platform::attr::kHidden |
                                platform::attr::kSystem | platform::attr::kArchive;
  if (dos.FindFirst(path, kAny, data) != platform::DosError::kOk) return std::nullopt;
  if (data.attribute() & (platform::attr::kDirectory | platform::attr::kVolume))
    return std::nullopt;
  // The size field of the search record (little-endian, 4 bytes).
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The cast comes before the shift so that the top byte moves within an unsigned 32-bit value;
    // bytes 0, 1, 0, 0 give 256.
    size |= static_cast<std::uint32_t>(data.bytes[platform::FindData::kSizeAt + i]) << (8 * i);
  }
  return size;
}

std::optional<std::string> FileFinder::Find(std::string_view name, std::uint32_t size,
                                            bool user_name) {
  std::string key = Upper(name);
  for (const Found& f : found_) {
    if (f.name == key) {
      if (size == 0 || size == f.size) return f.directory;
      return std::nullopt;
    }
  }
  for (const std::string& n : not_found_) {
    if (n == key) return std::nullopt;
  }
  if (user_name ? IsUserFileName(key) : IsPlainFileName(key)) {
    for (const std::string& dir : directories_) {
      auto found_size = FileSizeOf(dos_, dir + key);
      if (!found_size) continue;
      if (static_cast<int>(found_.size()) < kFoundCacheSize) {
        found_.push_back({key, dir, *found_size});
      }
      if (size == 0 || size == *found_size) return dir;
      return std::nullopt;
    }
  }
  // Names refused by their check land here along with names found nowhere. A wrong size does not,
  // since that case has returned above.
  if (static_cast<int>(not_found_.size()) < kNotFoundCacheSize) not_found_.push_back(key);
  return std::nullopt;
}

}  // namespace update
