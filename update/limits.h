// Fixed capacities of the update utility. Every table is sized once; a
// value beyond a limit is refused or left out as noted at each constant.
#ifndef UPDATE_LIMITS_H_
#define UPDATE_LIMITS_H_

#include <cstddef>

namespace update {

// Directories searched for target programs: the current directory, then
// PATH, then SKAVPATH. Further elements are ignored.
inline constexpr int kMaxDirectories = 50;
// Longest directory text kept; a longer one cannot name a directory the
// utility can reach and is left out of the list.
inline constexpr std::size_t kMaxDirectoryText = 70;
// Programs in the program table; one more ends the run.
inline constexpr int kMaxPrograms = 100;
// Target file names are 12 bytes in a modification record.
inline constexpr std::size_t kMaxFileName = 12;
// Found-file and not-found caches; a name beyond the capacity is simply
// not cached (it is searched again).
inline constexpr int kFoundCacheSize = 90;
inline constexpr int kNotFoundCacheSize = 90;
// Command-line words and the report file name.
inline constexpr std::size_t kMaxWordLength = 128;
inline constexpr std::size_t kMaxReportName = 70;
// Description lines are cut to this many characters.
inline constexpr std::size_t kMaxDescriptionLine = 80;
// Mods and options are numbered in 16 bits; records past the last number
// of a program make the modification file corrupted.
inline constexpr int kMaxModNumber = 0xFFFF;

}  // namespace update

#endif  // UPDATE_LIMITS_H_
