// Fuzz target: any bytes as the message file. The index is built both from
// the bytes and through the DOS services, and every code of the index is
// looked up: nothing may crash, both ways must agree, and a text never
// runs past the end of its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "platform/dos/memory_dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/shared_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::MemoryDos dos;
  dos.PutHostFile('C', "NALOEMSG.TXT", bytes);
  auto from_bytes = std::make_unique<runtime::SharedTables>();
  auto from_dos = std::make_unique<runtime::SharedTables>();
  runtime::IndexMessageBytes(*from_bytes, std::span(data, size));
  runtime::BuildMessageIndex(*from_dos, &dos);
  for (std::size_t i = 0; i < from_bytes->messages.size(); ++i) {
    if (from_bytes->messages[i].code != from_dos->messages[i].code ||
        from_bytes->messages[i].position != from_dos->messages[i].position)
      std::abort();
  }
  for (std::uint16_t code : runtime::MessageIndexCodes()) {
    const runtime::MessageText text = runtime::LookupMessage(*from_dos, &dos, code);
    for (char c : text.view())
      if (c == '\r' || c == '\n' || c == '\x1A') std::abort();
  }
  (void)runtime::LookupMessage(*from_dos, &dos, 0xFFFF);
  return 0;
}
