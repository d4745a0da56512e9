// Macro substitution: "&name" and "&name." inside character texts ("E"
// elements) and macro operands ("Y" elements). A macro whose text is one
// name or one constant stands for it directly; any other text is compiled
// at run time into a one-operand record and evaluated.
#ifndef RUNTIME_CORE_MACRO_H_
#define RUNTIME_CORE_MACRO_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"

namespace runtime {

struct Run;

// Expands the "&" names of an "E" entry's text into a character temporary;
// returns its reference. 1095 beyond 255 characters.
format::Result<std::uint16_t> ExpandText(Run& run, std::span<const std::uint8_t> entry);

// The reference a "Y" element stands for.
format::Result<std::uint16_t> ExpandMacro(Run& run, std::uint16_t ref);

// Expands "&" names of `text` into `out`; returns the length.
format::Result<int> ExpandNames(Run& run, std::string_view text, std::span<char, 256> out);

}  // namespace runtime

#endif  // RUNTIME_CORE_MACRO_H_
