// The fuzz targets that drive a program through the whole module compile
// it once, in memory, with the project's compiler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"
#include "platform/dos/memory_dos.h"

namespace robustness_test {

// The compiled file of `source` saved as <name>.PRG on drive C: of `dos`;
// empty when it does not compile (the targets trap on that).
inline std::vector<std::uint8_t> CompiledProgram(platform::MemoryDos& dos, std::string_view name,
                                                 std::string_view source) {
  dos.PutHostFile('C', std::string(name) + ".PRG", source);
  const std::vector<std::string> args = {"C:\\" + std::string(name) + ".PRG"};
  (void)compiler::RunCompiler(dos, args, [](std::string_view) {});
  const auto bytes = dos.HostFile('C', std::string(name) + ".NAX");
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end())
               : std::vector<std::uint8_t>();
}

inline std::vector<std::uint8_t> CompiledProgram(std::string_view source) {
  platform::MemoryDos dos;
  return CompiledProgram(dos, "P", source);
}

}  // namespace robustness_test
