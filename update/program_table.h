// The program table: the target programs found for the modification file,
// with their mods and options in modification-file order. Built once by the
// loader, changed only by the patch engine's installed flags.
#ifndef UPDATE_PROGRAM_TABLE_H_
#define UPDATE_PROGRAM_TABLE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace update {

// One modification record whose program was found.
struct ModEntry {
  std::uint16_t mod_number = 0;     // 0 for an option
  std::uint16_t option_number = 0;  // 0 for a mod
  std::uint32_t record_offset = 0;  // file offsets in the modification file
  std::uint32_t text_offset = 0;
  std::uint32_t chunk_offset = 0;
  bool option = false;
  bool installed = false;

  int number() const { return option ? option_number : mod_number; }
};

struct Program {
  std::string directory;  // with a trailing "\" (or empty: the current one)
  std::string name;
  std::uint32_t size = 0;
  std::vector<ModEntry> mods;     // mod k is mods[k - 1]
  std::vector<ModEntry> options;  // option k is options[k - 1]
  int installed_count = 0;        // installed mods

  int mod_count() const { return static_cast<int>(mods.size()); }
  int option_count() const { return static_cast<int>(options.size()); }
  std::string path() const { return directory + name; }
  // Counts the installed mods again from their flags.
  void Recount() {
    installed_count = 0;
    for (const ModEntry& m : mods) installed_count += m.installed ? 1 : 0;
  }
};

}  // namespace update

#endif  // UPDATE_PROGRAM_TABLE_H_
