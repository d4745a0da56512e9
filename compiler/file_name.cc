/*
 * Copies the first blank-delimited word in upper case, splits it after the last separator and at
 * the first dot beyond it, then joins the shortened parts and cuts the result to the path limit.
 */
#include "compiler/file_name.h"

#include "compiler/limits.h"
#include "compiler/word_match.h"

namespace compiler {
namespace {

constexpr std::size_t kMaxNameText = 81;
constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;

constexpr bool IsSeparator(char c) { return c == '\\' || c == ':' || c == '/'; }

}  // namespace

FileName ApplyFileNameRule(std::string_view text, std::string_view default_extension) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string name;
  for (; i < text.size() && name.size() < kMaxNameText && text[i] != ' ' && text[i] != '\0'; ++i) {
    name += FoldUpper(text[i]);
  }
  FileName out;
  std::size_t start = 0;
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (IsSeparator(name[k])) start = k + 1;
  }
  out.directory = name.substr(0, start);
  std::size_t k = start;
  // Starting after the last separator keeps dots in directory names out of the split. Surplus base
  // characters are skipped, not moved into the extension.
  while (k < name.size() && name[k] != '.') {
    if (out.base.size() < kMaxBase) out.base += name[k];
    ++k;
  }
  if (k < name.size() && name[k] == '.') {
    // For "A." this yields just ".", so the default extension is not added.
    out.extension = name.substr(k, 1 + kMaxExtension);
  } else {
    out.extension = std::string(default_extension);
  }
  out.path = out.directory + out.base + out.extension;
  if (out.path.size() > static_cast<std::size_t>(kMaxPath)) {
    out.path.resize(static_cast<std::size_t>(kMaxPath));
    out.cut = true;
  }
  return out;
}

}  // namespace compiler
