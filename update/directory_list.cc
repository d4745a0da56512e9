// The directory search list.
#include "update/directory_list.h"

#include "update/limits.h"
#include "update/text.h"

namespace update {

// Turns the current directory and two semicolon-separated strings into an ordered list of prefixes
// to which a file name can be appended directly. The environment overload gathers the drive
// letter, PATH and SKAVPATH and hands them to the text overload, which lets AddElements append to
// one vector. The order matters, because a search takes the first directory that holds the file.
std::string CurrentDirectoryText(const platform::Dos& dos) {
  int drive = dos.CurrentDrive();
  std::string text;
  text += static_cast<char>('A' + drive);
  text += ":\\";
  auto dir = dos.CurrentDirectory(drive);  // "" at the root
  if (dir.ok() && !dir.value().empty()) {
    text += *dir;
    text += '\\';
  }
  return text;
}

namespace {

void AddElements(std::vector<std::string>& list, char drive_letter, std::string_view value) {
  std::size_t start = 0;
  // The test is <= so that a trailing ";" still yields an empty last element: "C:\A;" has 5
  // characters, start becomes 5, one more pass runs, and 6 ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string entry = Trim(value.substr(start, end - start));
    if (!entry.empty()) {
      if (entry.size() < 2 || entry[1] != ':') {
        entry.insert(entry.begin(), ':');
        entry.insert(entry.begin(), drive_letter);
      }
      entry = Upper(entry);
      if (entry.back() != '\\') entry += '\\';
    }
    if (static_cast<int>(list.size()) >= kMaxDirectories) return;
    // The length is taken after the drive and the "\" were added, so those characters count toward
    // the limit.
    if (entry.size() <= kMaxDirectoryText) list.push_back(std::move(entry));
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> BuildDirectoryList(std::string_view current, char drive_letter,
                                            std::string_view path, std::string_view skavpath) {
  std::vector<std::string> list;
  list.emplace_back(current);
  if (!path.empty()) AddElements(list, drive_letter, path);
  if (!skavpath.empty()) AddElements(list, drive_letter, skavpath);
  return list;
}

std::vector<std::string> BuildDirectoryList(const platform::Dos& dos) {
  char letter = static_cast<char>('A' + dos.CurrentDrive());
  std::string path = dos.GetEnv("PATH").value_or("");
  std::string skavpath = dos.GetEnv("SKAVPATH").value_or("");
  return BuildDirectoryList(CurrentDirectoryText(dos), letter, path, skavpath);
}

}  // namespace update
