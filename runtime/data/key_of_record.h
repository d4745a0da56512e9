// The key a record has in an index keyed on one field: the checker's way of
// knowing what an index over a table should hold. Character fields give
// their text, numeric fields their number, date fields their Julian day
// number (blanks: the empty date, 1E+100).
#ifndef RUNTIME_DATA_KEY_OF_RECORD_H_
#define RUNTIME_DATA_KEY_OF_RECORD_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data/dbf_layout.h"
#include "runtime/data/ndx_check.h"
#include "runtime/data/ndx_layout.h"

namespace runtime::data {

inline constexpr double kEmptyDate = 1e100;

// The Julian day number of a "YYYYMMDD" text; the empty date for blanks or
// text that is no date.
double JulianDayOfText(std::string_view yyyymmdd);

// The key of `field` in `record` for an index with `header`'s type and
// length; nullopt when the field's type does not fit the index.
std::optional<std::string> KeyOfField(const NdxHeader& header, const FieldInfo& field,
                                      std::span<const std::uint8_t> record);
// The same into `out` (at least the key length), without allocating: false
// when the field's type does not fit the index.
bool KeyOfFieldInto(const NdxHeader& header, const FieldInfo& field,
                    std::span<const std::uint8_t> record, std::span<std::uint8_t> out);

// Every record's key, in record order, from a whole table file, for an index
// keyed on the field named `field_name`. nullopt when the table cannot be
// read or has no such field of a fitting type.
std::optional<std::vector<IndexEntry>> KeysOfTable(std::span<const std::uint8_t> table,
                                                   const NdxHeader& header,
                                                   std::string_view field_name);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_KEY_OF_RECORD_H_
