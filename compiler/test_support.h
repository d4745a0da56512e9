// Test helpers for the compiler's unit tests: one statement compiled in a
// fresh compiler over an in-memory DOS, described as readable text, and a
// whole compile of in-memory files.
#ifndef COMPILER_TEST_SUPPORT_H_
#define COMPILER_TEST_SUPPORT_H_

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "format/bytes.h"
#include "format/nax_layout.h"
#include "format/operators.h"
#include "platform/dos/memory_dos.h"

namespace compiler::testing {

// Text of one element word: names for global entries, constants for local
// ones, symbols for operators.
inline std::string DescribeElement(std::uint16_t e, std::span<const std::uint8_t> local,
                                   std::span<const std::uint8_t> global) {
  // Codes below the reference base are operators. One without a name prints as "op?" and its
  // decimal value, so a failed test still shows which code it was.
  if (e < format::kLocalRefBase) {
    auto name = format::OperatorName(e);
    return name ? std::string(*name) : "op?" + std::to_string(e);
  }
  const bool is_global = (e & format::kGlobalRefBit) != 0;
  const auto& g = is_global ? global : local;
  const int at = format::RefOffset(e);
  // RefOffset can return a negative value, as it does for 0x8005, so the sign is tested before the
  // cast to size_t.
  if (at < 0 || static_cast<std::size_t>(at) >= g.size()) return "bad-ref";
  const std::uint8_t* p = g.data() + at;
  // Skips the type byte only, which suits 'C', 'E' and 'Y', whose text runs from there to a zero
  // byte. 'B' and 'V' work out their own start.
  const char* text = reinterpret_cast<const char*>(p + 1);
  switch (p[0]) {
    case 'V':
      return std::string(reinterpret_cast<const char*>(p + 6));
    case 'A': {
      const std::uint16_t alias = format::LoadU16At(g, static_cast<std::size_t>(at + 1));
      const std::uint16_t name = format::LoadU16At(g, static_cast<std::size_t>(at + 3));
      // An alias word below 0x8000 is a plain number; from there up it is a global reference and
      // is described in turn. Alias 2 with name X gives "2->X".
      const std::string a =
          alias >= 0x8000 ? DescribeElement(alias, local, global) : std::to_string(alias);
      return a + "->" + DescribeElement(name, local, global);
    }
    case 'C':
      return "'" + std::string(text) + "'";
    case 'B':
      // The text is counted, not zero-terminated, so the length is passed on: 3, a, b, c gives
      // 'abc'.
      return "'" + std::string(reinterpret_cast<const char*>(p + 2), p[1]) + "'";
    case 'E':
      return "E'" + std::string(text) + "'";
    case 'Y':
      return "&" + std::string(text);
    case 'L':
      return p[1] ? ".T." : ".F.";
    case 'I':
      // IR entries all hold the same bytes, so the offset is what tells two of them apart. The
      // function list prints the same IR@ form, which links a result to its use.
      return "IR@" + std::to_string(at);
    case 'N': {
      char buf[64];
      // %g keeps six significant digits: 1234567 prints as 1.23457e+06, so constants that differ
      // further on look alike.
      std::snprintf(buf, sizeof buf, "%g", format::LoadF64At(g, static_cast<std::size_t>(at + 1)));
      return buf;
    }
    default:
      return "type?";
  }
}

// "verb N: [ops] ..." with the function list as "fn CODE(result) IR@k [args]".
inline std::string DescribeRecord(std::span<const std::uint8_t> r,
                                  std::span<const std::uint8_t> global) {
  std::string out;
  if (r.size() < format::kSectionsAt) return "short record";
  const std::uint16_t error = format::LoadU16At(r, format::kErrorCodeAt);
  // The whole word is printed, trap bit included: 0x8037 reads "error 32823", not 55.
  if (error != 0) return "error " + std::to_string(error);
  out = "verb " + std::to_string(format::LoadU16At(r, format::kVerbCodeAt));
  const std::uint8_t flags = r[format::kSectionFlagsAt];
  // The sections have no offsets of their own. They stand in a fixed order, and `at` must step
  // over each one present to find the next.
  std::size_t at = format::kSectionsAt;
  std::span<const std::uint8_t> local;
  if (flags & format::kHasSourceText) at += 1u + r[at];
  if (flags & format::kHasLocalGlossary) {
    const std::size_t g = format::LoadU16At(r, at);
    // Local references count from the first glossary byte, so the span starts after the length
    // word, which does not count itself.
    local = r.subspan(at + 2, g);
    at += 2 + g;
  }
  // Reads a list at p (a lead byte, a count byte, then that many words) and leaves p just past it.
  // Two elements move p by 6.
  auto list = [&](std::size_t& p) {
    const int count = r[p + 1];
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += DescribeElement(format::LoadU16At(r, p + 2 + 2 * static_cast<std::size_t>(i)), local,
                           global);
    }
    p += 2 + 2 * static_cast<std::size_t>(count);
    return s + "]";
  };
  if (flags & format::kHasFunctionList) {
    std::size_t p = at + 3;
    const int n = r[at + 2];
    for (int f = 0; f < n; ++f) {
      char buf[64];
      // Each function starts with six bytes: code word, result byte, IR reference word, argument
      // count. A zero result byte prints as '0', because a NUL in buf would cut the text off there
      // when it is appended.
      std::snprintf(buf, sizeof buf, " fn %04X(%c) IR@%d", format::LoadU16At(r, p),
                    r[p + 2] ? r[p + 2] : '0', format::RefOffset(format::LoadU16At(r, p + 3)));
      out += buf;
      const int k = r[p + 5];
      p += 6;
      for (int a = 0; a < k; ++a) {
        out += ' ';
        // The list's lead byte is the argument's type letter here; it has to be read before list()
        // moves p.
        out += r[p] ? static_cast<char>(r[p]) : '0';
        out += list(p);
      }
    }
    // Moves on by the section's own length word, not by where p stopped.
    at += 2 + format::LoadU16At(r, at);
  }
  if (flags & format::kHasOperandList) {
    std::size_t p = at + 3;
    const int n = r[at + 2];
    out += ":";
    for (int i = 0; i < n; ++i) {
      out += ' ';
      out += list(p);
    }
  }
  return out;
}

// One statement compiled by a fresh compiler; the description or "error N".
struct StatementResult {
  int code = 0;
  std::string text;
};

inline StatementResult CompileOne(std::string_view statement, Options options = {}) {
  // dos and out are declared before the compiler that is built on them, so they are destroyed
  // after it. The text is an own copy and outlives all three.
  platform::MemoryDos dos;
  Output out(dos, nullptr);
  auto c = std::make_unique<Compiler>(dos, std::move(options), out);
  c->SetStatement(statement);
  c->ResetStatementState();
  Status s = c->CompileCurrentStatement();
  StatementResult result;
  result.code = s.raw();
  result.text = s.ok() ? DescribeRecord(c->record(), c->global_glossary())
                       : "error " + std::to_string(s.raw());
  return result;
}

// A whole compile over in-memory files.
struct Run {
  int status = 0;
  std::string console;
  std::unique_ptr<platform::MemoryDos> dos;
  std::optional<std::string> File(std::string_view host_path) const {
    return dos->HostFile('C', host_path);
  }
};

inline Run CompileFiles(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::vector<std::string>& args) {
  Run run;
  run.dos = std::make_unique<platform::MemoryDos>();
  // The files must be in place before RunCompiler starts. They go on drive C, the one Run::File
  // reads, and dos stays in the result so that output files can be read afterwards.
  for (const auto& [name, text] : files) run.dos->PutHostFile('C', name, text);
  run.status = RunCompiler(*run.dos, args, [&run](std::string_view t) { run.console += t; });
  return run;
}

}  // namespace compiler::testing

#endif  // COMPILER_TEST_SUPPORT_H_
