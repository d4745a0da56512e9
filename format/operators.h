// Operator codes of the postfix element lists, and the glossary reference
// forms. An element word below 0x100 is an operator; 0x0100-0x7FFF refers to
// the record's local glossary (offset + 0x100); 0x8100 and above to the
// global glossary (0x8000 | (offset + 0x100)). The high four bits of an
// operator code are its precedence class.
#ifndef FORMAT_OPERATORS_H_
#define FORMAT_OPERATORS_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace format {

enum class OperatorCode : std::uint8_t {
  kOr = 0x41,            // .OR.
  kAnd = 0x42,           // .AND.
  kNot = 0x50,           // .NOT. (unary)
  kContains = 0x60,      // $
  kGreaterEqual = 0x61,  // >=
  kLessEqual = 0x62,     // <=
  kNotEqual = 0x63,      // <> and #
  kEqual = 0x64,         // =
  kGreater = 0x65,       // >
  kLess = 0x66,          // <
  kAdd = 0x80,           // + (also concatenation)
  kSubtract = 0x81,      // -
  kMultiply = 0xA0,      // *
  kDivide = 0xA1,        // /
  kPower = 0xB0,         // ** and ^
  kUnaryPlus = 0xC0,     // + with no left operand
  kUnaryMinus = 0xC1,    // - with no left operand
};

// Codes the compiler uses only on its own operator stack; never in a record.
inline constexpr std::uint8_t kCompilerOnlyOperators[] = {0x10, 0x11, 0x20, 0xD0, 0xD1, 0xFF};

constexpr int PrecedenceClass(std::uint8_t op) { return op >> 4; }

// True for the 17 codes that may appear in a record.
bool IsRecordOperator(std::uint16_t element);

// Source form for dumps (".OR.", "+", "-u" for unary minus); nullopt if unknown.
std::optional<std::string_view> OperatorName(std::uint16_t element);

inline constexpr std::uint16_t kLocalRefBase = 0x0100;
inline constexpr std::uint16_t kGlobalRefBit = 0x8000;

enum class RefKind { kOperator, kLocal, kGlobal };

constexpr RefKind KindOf(std::uint16_t element) {
  if (element < kLocalRefBase) return RefKind::kOperator;
  if ((element & kGlobalRefBit) == 0) return RefKind::kLocal;
  return RefKind::kGlobal;
}
// REQUIRES: offset + 0x100 < 0x8000.
constexpr std::uint16_t LocalRef(std::uint16_t offset) {
  return static_cast<std::uint16_t>(offset + kLocalRefBase);
}
constexpr std::uint16_t GlobalRef(std::uint16_t offset) {
  return static_cast<std::uint16_t>(kGlobalRefBit | (offset + kLocalRefBase));
}
// Entry offset of a reference. A global value below 0x8100 has no valid
// offset; callers check KindOf and the range first (returns -1 then).
constexpr int RefOffset(std::uint16_t element) {
  const int v = element & 0x7FFF;
  return v < kLocalRefBase ? -1 : v - kLocalRefBase;
}

}  // namespace format

#endif  // FORMAT_OPERATORS_H_
