// What COPY TO and APPEND FROM share: the text layout and its delimiter,
// the codes of the transfer commands, and the move of one field value from
// a giving record to a receiving record (same name, same type, written in
// the receiving field's own width). Pure: no I/O, no work areas.
#ifndef RUNTIME_DATA_TRANSFER_FORMAT_H_
#define RUNTIME_DATA_TRANSFER_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/error_codes.h"
#include "format/status.h"
#include "runtime/data/dbf_layout.h"

namespace runtime::data {

namespace code {
using format::ErrorCode;
// No table in the current area for COPY TO or APPEND FROM. ON ERROR may take it.
inline constexpr ErrorCode kTransferNoTable = format::Trappable(format::ErrorCodeFromNumber(52));
// CREATE ... FROM with a table that is not a structure-extended table, an
// empty field name, a length of 0 (or above 255).
inline constexpr ErrorCode kNotStructureExtended = format::ErrorCodeFromNumber(33);
inline constexpr ErrorCode kMissingToOperand = format::ErrorCodeFromNumber(1088);
inline constexpr ErrorCode kWrongOperandName = format::ErrorCodeFromNumber(1083);
inline constexpr ErrorCode kWrongOperandKind = format::ErrorCodeFromNumber(1084);
inline constexpr ErrorCode kNoEmptyArea = format::ErrorCodeFromNumber(1136);
inline constexpr ErrorCode kTooManyFieldItems = format::ErrorCodeFromNumber(1137);
inline constexpr ErrorCode kNotAFieldItem = format::ErrorCodeFromNumber(1138);
inline constexpr ErrorCode kDisconnecting = format::ErrorCodeFromNumber(1210);
}  // namespace code

// Items of a FIELDS list: field numbers of the current area.
inline constexpr int kMaxFieldItems = 128;

// The text layout of COPY TO ... SDF / DELIMITED and APPEND FROM.
//
// The delimiter byte of DELIMITED: the double quote by default, a blank
// with WITH BLANK (then blanks also separate the items and no delimiter is
// written around text), the first character of the string after WITH. An
// empty WITH string means no delimiter at all (kNoDelimiter): text is then
// written bare and read up to the next comma, rather than being wrapped in
// NUL bytes that no other program would take for quotes.
inline constexpr int kNoDelimiter = -1;

struct TextFormat {
  bool sdf = false;
  int delimiter = '"';

  static TextFormat Sdf() { return {true, '"'}; }
  static TextFormat Delimited() { return {false, '"'}; }
  static TextFormat DelimitedWithBlank() { return {false, ' '}; }
  // DELIMITED WITH string.
  static TextFormat DelimitedWith(std::string_view s) {
    return {false, s.empty() ? kNoDelimiter : static_cast<unsigned char>(s[0])};
  }
  // Blank-separated items (WITH BLANK, or WITH " ").
  bool blank_separated() const { return !sdf && delimiter == ' '; }
};

// Digits kept of a numeric item on import.
inline constexpr int kMaxNumericItem = 45;

// The receiving field's record text of a number: rounded half up to the
// field's decimals, right-aligned in its length, asterisks over the whole
// field when it does not fit (the table write-back form).
void PutNumberField(std::span<std::uint8_t> record, const FieldInfo& f, double value);

// How the fields of a receiving table find theirs in a giving table: for
// each receiving field, the giving field of the same name, or -1.
struct FieldMap {
  int count = 0;
  std::array<std::int16_t, kMaxFields> giving{};
};
FieldMap MapFieldsByName(std::span<const FieldInfo> receiving, std::span<const FieldInfo> giving);

// Moves one field: when the types agree, the giving value is written into
// the receiving field (text cut or blank-padded; numbers, dates and
// logicals as values in the receiving width); otherwise the receiving
// field stays as it is (blank in a new record). Memo fields are the
// caller's (their text is copied between memo files); this leaves them
// alone. REQUIRES: both fields lie inside their records.
void MoveFieldValue(std::span<const std::uint8_t> giving_record, const FieldInfo& from,
                    std::span<std::uint8_t> receiving_record, const FieldInfo& to);

// Date text to store: eight digits are kept as they stand, anything else
// (blanks, a short or malformed date) is the empty date (blanks).
bool IsDateText(std::string_view text);
// The empty date as PutDateField takes it (a view that points somewhere).
inline constexpr std::string_view kEmptyDateText = "";

}  // namespace runtime::data

#endif  // RUNTIME_DATA_TRANSFER_FORMAT_H_
