// What the screen layer's glue files share: the line's screen state, made
// ready on first use in a run, the routing of text to the screen, printer
// and alternate file, operand helpers, and the keyboard layer's entries.
// Only the glue sees the core's values and the screen layer together.
#ifndef RUNTIME_MODULE_SCREEN_GLUE_H_
#define RUNTIME_MODULE_SCREEN_GLUE_H_

#include <string_view>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/run.h"
#include "runtime/core/value.h"
#include "runtime/screen/formatter.h"
#include "runtime/screen/screen_line.h"

namespace runtime::screen_glue {

// The line's screen state, activated for this run if it was not yet.
screen::ScreenLine& LineOf(Run& run);
screen::TerminalOutput& TerminalOf(Run& run);

// Text output of the program (?, ??, SAY to the screen): the screen while
// the console is on, the printer and the alternate file while they are on.
// A printer or alternate failure is returned.
format::Status Emit(Run& run, std::string_view text);
// The formatting settings of the run (SET DATE, CENTURY, DECIMALS, FIXED,
// DISPLAY RULES).
screen::FormatSettings SettingsOf(Run& run);
screen::Datum DatumOf(const Item& item);

// Operand helpers.
format::Status ItemAt(Run& run, const ValueList& v, int i, Item& out);
format::Result<int> IntAt(Run& run, const ValueList& v, int i);
format::Result<std::string_view> TextAt(Run& run, const ValueList& v, int i);

// The next key for line input and READ, waiting for one (0: a request
// that gave no key, as at the end of a function-key text).
format::Result<int> NextKey(Run& run);
// The next key if one is there (0: none), without waiting for one.
format::Result<int> KeyIfAny(Run& run);

// Reads the keys waiting at the host into the type-ahead buffer (the data
// engine calls it before waiting for a lock or mail); the buffer's size
// (0: SET TYPEAHEAD TO 0, no waiting) is LineOf(run).keys.size.
format::Status CollectTypeahead(Run& run);

// @ row,col GET var [clauses], the GET keyword at operand `get_at`.
format::Status AtGet(Run& run, const ValueList& v, int get_at, int row, int col);
// CLEAR, CLEAR GETS, READ without SAVE: the pending GETs released.
void ReleaseForm(Run& run);

// Installers of the glue files.
void InstallOutput(Dispatch& d);
void InstallKeyboard(Dispatch& d);
void InstallRead(Dispatch& d);

// End of the run: printer released, alternate file closed, state inactive.
void CloseScreen(Run& run);
format::Status CloseAlternate(Run& run);

}  // namespace runtime::screen_glue

#endif  // RUNTIME_MODULE_SCREEN_GLUE_H_
