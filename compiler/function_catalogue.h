// The built-in function catalogue: every function by name, code and
// signature, in one table. The lookup of a call, the scanner's test whether a
// word is a function name (which decides whether "(" after blanks opens a
// call) and the refusal under /REL11 are all derived from it.
//
// A signature is the result type followed by five argument types: N C L D
// for a required argument of that type, ? for any type (which may be
// omitted), - for no argument in that position.
#ifndef COMPILER_FUNCTION_CATALOGUE_H_
#define COMPILER_FUNCTION_CATALOGUE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace compiler {

struct CatalogueEntry {
  std::string_view name;
  std::uint16_t code;
  std::string_view signature;  // 3 or 6 characters as listed
  std::uint8_t list;           // 1 to 8: the search order of the lists
  std::uint8_t minimum;        // shortest accepted abbreviation
};

struct FunctionInfo {
  std::uint16_t code = 0;
  char signature[6] = {'-', '-', '-', '-', '-', '-'};  // result, then arguments 1-5
};

// The whole catalogue in search order.
std::span<const CatalogueEntry> FunctionCatalogue();

// Finds a function by name or abbreviation; the first match in search order wins.
std::optional<FunctionInfo> FindFunction(std::string_view name);
bool IsFunctionName(std::string_view word);

// The array element pseudo-function: 511 for an element that is a statement's
// target, 510 otherwise.
FunctionInfo ArrayFunction(bool target);

// Codes that a release 1.1 runtime does not have (FERROR ... FINDNEXT).
bool RefusedUnderRel11(std::uint16_t code);

}  // namespace compiler

#endif  // COMPILER_FUNCTION_CATALOGUE_H_
