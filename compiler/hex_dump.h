// The /DUMP hex dump of an internal buffer: a label, the buffer's address
// and size, then rows of 16 bytes in hexadecimal and as characters. A row
// equal to the one printed before it is left out, and the next printed row
// is marked "*"; the last row is always printed.
#ifndef COMPILER_HEX_DUMP_H_
#define COMPILER_HEX_DUMP_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace compiler {

// Appends the dump to `out`. `address` is what the dump shows as "adr".
void AppendHexDump(std::string& out, std::string_view label, unsigned address,
                   std::span<const std::uint8_t> bytes);

}  // namespace compiler

#endif  // COMPILER_HEX_DUMP_H_
