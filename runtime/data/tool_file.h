// Reading a whole host file for the dump and check tools.
#ifndef RUNTIME_DATA_TOOL_FILE_H_
#define RUNTIME_DATA_TOOL_FILE_H_

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace runtime::data {

inline std::optional<std::vector<std::uint8_t>> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace runtime::data

#endif  // RUNTIME_DATA_TOOL_FILE_H_
