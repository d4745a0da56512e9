// The memo editor's glue: SET EDITOR, SET MEMOWIDTH, the editor on a memo
// GET, the pending texts at the end of READ, ? and ?? of memo fields, and
// the work and hold files at the end of the run.
//
// How READ calls it (areas 1..10, fields 0-based as the data engine counts):
//   READ starts             BeginReadMemos(run, room)      room: the free
//                           tail of the GET pool for pending entries past
//                           five (may be empty)
//   Ctrl-Home under SET FORMAT, or READ SELECT on a memo GET:
//                           EditMemoGet(run, area, field, readonly, edit)
//                           -> exit key 23 (kept) or 27 (dropped); LASTKEY()
//                           is set; `changed` counts for UPDATED() after a
//                           READ SELECT. Afterwards READ repaints its form.
//   READ ends               EndReadMemos(run, exit key was Esc)
// ? and ?? of a memo item:  PrintMemoField(run, area, block)
#ifndef RUNTIME_MODULE_EDITOR_VERBS_H_
#define RUNTIME_MODULE_EDITOR_VERBS_H_

#include <cstdint>
#include <span>

#include "format/status.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/run.h"
#include "runtime/screen/editor.h"

namespace runtime {

void InstallEditorVerbs(Dispatch& d);

// A memo field of an area without an open table.
inline constexpr format::ErrorCode kMemoAreaNotOpen = format::ErrorCodeFromNumber(1327);

void BeginReadMemos(Run& run, std::span<std::uint8_t> room);
// The pending entry names the field by its number in the table (the
// data engine's field index), which is what the end of READ needs to set it.
format::Result<screen::EditOutcome> EditMemoGet(Run& run, int area, int field, bool get_readonly,
                                                bool get_edit);
format::Status EndReadMemos(Run& run, bool escaped);
format::Status PrintMemoField(Run& run, int area, std::uint32_t block);

}  // namespace runtime

#endif  // RUNTIME_MODULE_EDITOR_VERBS_H_
