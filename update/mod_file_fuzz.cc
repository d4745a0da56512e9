// Fuzzes the modification file loader and the patch engine: the input is a
// modification file; the target programs are two small in-memory files. The
// loader must end with a message, never read past the end; every patch
// must leave each target at its size and change only bytes at offsets the
// modification file names.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "update/console.h"
#include "update/file_finder.h"
#include "update/limits.h"
#include "update/loader.h"
#include "update/patch.h"
#include "update/test_dos.h"

namespace {

// The bytes the record at `chunk_offset` may change in a target of `size`
// bytes, read straight from the input (independent of the engine).
std::vector<bool> Allowed(const std::uint8_t* data, std::size_t size, std::uint32_t chunk_offset,
                          std::size_t target_size) {
  std::vector<bool> allowed(target_size, false);
  std::size_t at = chunk_offset;
  while (at + 4 <= size) {
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      offset |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
    }
    at += 4;
    if (offset == 0 || at >= size) break;
    std::size_t n = data[at++];
    for (std::size_t i = 0; i < n; ++i) {
      if (offset + i < target_size) allowed[offset + i] = true;
    }
    at += 2 * n;
  }
  return allowed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  update::TestDos dos;
  std::vector<std::uint8_t> a(64), b(300);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  dos.Put("C:\\A.EXE", a);
  dos.Put("C:\\B.OVL", b, platform::attr::kReadOnly);
  dos.Put("C:\\UPDATE.BIN", std::vector<std::uint8_t>(data, data + size));

  update::StringConsole console;
  update::Session session(dos);
  update::FileFinder finder(dos, {"C:\\"});
  if (update::LoadModFile(session, finder, "UPDATE.BIN", "C:\\", console)) return 0;
  for (update::Program& p : session.programs) {
    for (auto* list : {&p.mods, &p.options}) {
      for (update::ModEntry& e : *list) {
        for (bool install : {true, false}) {
          const std::vector<std::uint8_t> before = dos.Data(p.path());
          update::PatchOutcome out = update::Patch(session, p, e, install);
          if (out.fatal) return 0;
          const std::vector<std::uint8_t>& after = dos.Data(p.path());
          if (after.size() != before.size()) __builtin_trap();
          // A failed patch changes nothing; a done one only its own bytes.
          auto allowed = Allowed(data, size, e.chunk_offset, before.size());
          for (std::size_t i = 0; i < before.size(); ++i) {
            if (after[i] == before[i]) continue;
            if (out.result != update::PatchResult::kDone || !allowed[i]) __builtin_trap();
          }
          if (out.result == update::PatchResult::kDone && e.installed != install) __builtin_trap();
          update::Description d;
          if (update::ReadDescription(session, e, d)) return 0;
          for (const std::string& line : d.lines) {
            if (line.size() > update::kMaxDescriptionLine) __builtin_trap();
          }
        }
      }
    }
  }
  if (dos.files.at("C:\\B.OVL").attributes != platform::attr::kReadOnly) __builtin_trap();
  return 0;
}
