// Builds the files of one golden or peer case from its input text, through
// the table, memo and index code over an in-memory DOS.
//
// Input lines:
//   index char N [unique] | index numeric [unique]    a new index
//   +KEY                   insert KEY for the next record number
//   -KEY REC               remove KEY of record REC
//   table                  a new table
//   field NAME T LEN DEC   a field of the table
//   record F|V1|V2...      a record: F the deletion flag ("*" or " "), then
//                          the field texts; memo fields take the memo text
//   # ...                  a comment
#ifndef TESTS_DATA_GOLDEN_CASE_H_
#define TESTS_DATA_GOLDEN_CASE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace runtime::data::testing {

struct CaseFiles {
  std::string error;  // empty when the input built
  std::vector<std::uint8_t> table, memo, index;
};

CaseFiles BuildCase(const std::string& input);

}  // namespace runtime::data::testing

#endif  // TESTS_DATA_GOLDEN_CASE_H_
