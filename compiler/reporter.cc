// Diagnostics: every numbered message goes to the console and the listing
// through ReportError, in the forms with and without /L. Also the /DUMP
// hex dumps and traces, and the fault stop for broken invariants.
#include <cstdint>

#include "compiler/compiler.h"
#include "compiler/hex_dump.h"
#include "format/error_codes.h"

namespace compiler {

void Compiler::ReportError(Status code, int line) {
  ++error_count_;
  if (progress_pending_) {
    out_.Console("\n");
    progress_pending_ = false;
  }
  const int c = code.number();
  const auto message = format::CompilerMessage(code.code());
  const std::string m(message ? *message : std::string_view("(Unknown error code)"));
  if (line != 0) {
    if (opt_.listing_to_console) {
      out_.ConsoleF("       [%4.d] %s\n", c, m.c_str());
    } else {
      out_.ConsoleF("[%4.d][%4.d] %s\n", line, c, m.c_str());
    }
    out_.ListingF("       [%4.d] %s\n", c, m.c_str());
  } else {
    out_.BothF("[%4.d] %s\n", c, m.c_str());
  }
}

// The address shown is the buffer's offset in the compiler's own data, so
// that dumps of two runs compare equal.
void Compiler::HexDump(std::string_view label, std::span<const std::uint8_t> bytes) {
  const auto base = reinterpret_cast<std::uintptr_t>(this);
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  const unsigned address =
      at >= base && at < base + sizeof(Compiler) ? static_cast<unsigned>(at - base) & 0xFFFFu : 0u;
  AppendHexDump(out_.console_buffer(), label, address, bytes);
  out_.Flush();
}

void Compiler::DumpTrace(std::uint16_t verb, char term, Status s, int pos) {
  out_.ConsoleF("[vcode = %x, term = %x, ecode = %x]%s\n", verb, static_cast<unsigned char>(term),
                s.raw(), stmt_.data() + std::min(pos, stmt_len_));
}

void Compiler::FaultStop(std::string_view message) {
  out_.Console(message);
  out_.Flush();
  fault_ = true;
}

}  // namespace compiler
