// The run-time expression compiler: turns an expression text (a macro's, or
// TYPE()'s argument) into a record with one operand in the compiled-file
// encoding, in a buffer the caller supplies. Names become global name
// entries (added when absent), constants local entries; functions are
// found by name with each list's minimum abbreviation.
#ifndef RUNTIME_CORE_RUNTIME_COMPILER_H_
#define RUNTIME_CORE_RUNTIME_COMPILER_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "runtime/core/memory.h"
#include "runtime/core/value.h"

namespace runtime {

inline constexpr std::size_t kMacroRecordSize = 400;
inline constexpr int kMaxTextCalls = 25;
inline constexpr int kMaxTextNesting = 20;

enum class TokenKind { kName, kConstant, kOther };
struct Token1 {
  TokenKind kind = TokenKind::kOther;
  std::string_view name;  // kName: at most 10 significant characters
  Item value;             // kConstant (text items point into the text)
};

// Whether `text` is exactly one name or one constant. 1199 for an
// unterminated quote, 1200 for an empty token.
format::Result<Token1> ClassifyToken(std::string_view text);

// kTarget: a subscript at the top level is an array element target.
enum class CompileContext { kValue, kTarget };

// Compiles `text` into `buffer`; the view points into it.
format::Result<RecordView> CompileText(Run& run, std::string_view text,
                                       std::span<std::uint8_t> buffer, CompileContext context);

// The function code of a name by the runtime's lists, or 31.
format::Result<std::uint16_t> LookUpFunction(std::string_view name);

}  // namespace runtime

#endif  // RUNTIME_CORE_RUNTIME_COMPILER_H_
