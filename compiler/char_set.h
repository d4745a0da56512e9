// Delimiter sets of the scanner as 256-entry tables, so that a membership
// test is one load rather than a search of the set's text.
#ifndef COMPILER_CHAR_SET_H_
#define COMPILER_CHAR_SET_H_

#include <array>
#include <string_view>

namespace compiler {

class CharSet {
 public:
  constexpr CharSet(std::string_view members) {  // NOLINT: implicit on purpose
    for (char c : members) in_[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool contains(char c) const { return in_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> in_{};
};

// Splits off the verb word.
inline constexpr CharSet kCommandSet(" !?@=,.()<>[]");
// Peeking at clause words.
inline constexpr CharSet kClauseSet(" ,.()<>");
// Operands of expressions (the exclamation mark is listed twice in the
// set's text; it counts once).
inline constexpr CharSet kExpressionSet("(-+^*/<>=#$.) !!?@,%|[]{}~`:;\\");

}  // namespace compiler

#endif  // COMPILER_CHAR_SET_H_
