// The SET statements the compiler knows, one entry per form, for the
// reference tables (tools/docgen) and for tests that walk every form. The
// entries are derived from the same table RecognizeSet reads, so they
// cannot drift from what the compiler accepts.
#ifndef COMPILER_SET_FORMS_H_
#define COMPILER_SET_FORMS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace compiler {

struct SetForm {
  std::string_view keyword;  // the SET keyword in full (4 letters suffice)
  std::string statement;     // how the form is written, e.g. "SET ALTERNATE TO file"
  std::string_view clauses;  // the fixed words the form takes, blank-separated
  std::uint16_t code = 0;    // the verb code; 0 when the compiler refuses it
  std::uint16_t refusal = 0; // the compile error when code is 0 (1015 or 1014)
};

// Every form in the order of the compiler's table.
std::vector<SetForm> SetForms();

}  // namespace compiler

#endif  // COMPILER_SET_FORMS_H_
