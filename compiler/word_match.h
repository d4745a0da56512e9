// Keyword matching with abbreviations, the one rule for verbs, clause words,
// SET keywords, ON keywords and function names: a word matches a keyword when
// it is a case-insensitive prefix of it and is either the whole keyword or at
// least `minimum` characters long. Letters fold a-z to A-Z only.
#ifndef COMPILER_WORD_MATCH_H_
#define COMPILER_WORD_MATCH_H_

#include <string_view>

namespace compiler {

constexpr char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool WordMatches(std::string_view word, std::string_view keyword, int minimum) {
  if (word.empty() || word.size() > keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (FoldUpper(word[i]) != keyword[i]) return false;
  }
  return word.size() == keyword.size() || static_cast<int>(word.size()) >= minimum;
}

// Case-insensitive equality of two texts.
constexpr bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  }
  return true;
}

// True when `word` matches one of the blank-separated words of `list`.
constexpr bool MatchesAnyOf(std::string_view word, std::string_view list, int minimum) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    const std::string_view kw = list.substr(0, blank);
    if (WordMatches(word, kw, minimum)) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace compiler

#endif  // COMPILER_WORD_MATCH_H_
