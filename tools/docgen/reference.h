// The generated part of the language reference: the statements (verb
// table), the SET forms, the built-in functions with their signatures and
// the error codes with their texts, written as Markdown from the tables
// the compiler and the runtime themselves use. Nothing here is typed by
// hand, so the reference cannot drift from the code: a test regenerates it
// and compares it with docs/reference.md.
#ifndef TOOLS_DOCGEN_REFERENCE_H_
#define TOOLS_DOCGEN_REFERENCE_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace docgen {

// The texts of a message file by code: code lines "0hhhh text" after a
// first code line of code 0, a later line for a code replacing an earlier
// one, as the runtime reads it. Texts are cut at 80 characters, the most
// the runtime shows. A file whose first code line is not code 0 gives none.
std::map<std::uint16_t, std::string> ParseMessageFile(std::string_view bytes);

// "LEFT(C, N) -> C" from a catalogue name and signature: the result type
// after the arrow, one argument a position; "?" arguments are optional and
// written in brackets.
std::string CallForm(std::string_view name, std::string_view signature);

// The whole generated reference; `messages` are the texts of the message
// file that travels with the host.
std::string Reference(const std::map<std::uint16_t, std::string>& messages);

}  // namespace docgen

#endif  // TOOLS_DOCGEN_REFERENCE_H_
