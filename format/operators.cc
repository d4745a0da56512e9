/*
 * One switch turns the operator words a record may hold into their source text, and the membership
 * test asks the same switch, so a code added or dropped there changes both answers together.
 */
#include "format/operators.h"

namespace format {

std::optional<std::string_view> OperatorName(std::uint16_t element) {
  switch (element) {
    case 0x41: return ".OR.";
    case 0x42: return ".AND.";
    case 0x50: return ".NOT.";
    case 0x60: return "$";
    case 0x61: return ">=";
    case 0x62: return "<=";
    case 0x63: return "<>";
    case 0x64: return "=";
    case 0x65: return ">";
    case 0x66: return "<";
    case 0x80: return "+";
    case 0x81: return "-";
    case 0xA0: return "*";
    case 0xA1: return "/";
    case 0xB0: return "**";
    case 0xC0: return "+u";
    case 0xC1: return "-u";
    default: return std::nullopt;
  }
}

bool IsRecordOperator(std::uint16_t element) { return OperatorName(element).has_value(); }

}  // namespace format
