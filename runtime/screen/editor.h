// The full-screen text editor of memo fields. READ opens it on a memo GET
// (Ctrl-Home under a format procedure, or READ SELECT); it takes the whole
// screen, edits the field's text and returns the exit key. A text kept with
// Ctrl-W becomes the field's pending text in the line's hold file; READ
// writes the pending texts into the memo files when it ends.
//
// How READ uses it (the glue binds the run's DOS gate, terminal and keys):
//   at READ start       EditorLine::BeginRead(options, overflow room)
//   on a memo GET       EditMemo(line, context, request) -> exit key 23/27
//   at READ end         EndReadMemos(line, escaped, target)
//   at program end      EditorLine::EndProgram()
// Files: the work file and hold file names come from WorkFileName() and
// HoldFileName() and are resolved by the caller like any file name.
//
// Editor states: idle -> editing (EditMemo) -> idle. While editing, the
// text lives in line.text (memory or work file); insert mode starts off.
#ifndef RUNTIME_SCREEN_EDITOR_H_
#define RUNTIME_SCREEN_EDITOR_H_

#include <cstdint>
#include <string_view>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/screen/editor_line.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/terminal_output.h"

namespace runtime::screen {

// SET EDITOR TO keywords, in the order of their bits (minimum 4 characters).
struct EditorKeyword {
  std::string_view word;
  std::uint16_t bit;
};
inline constexpr EditorKeyword kEditorKeywords[] = {
    {"READONLY", kEditReadOnly}, {"NOMENU", kEditNoMenu},   {"NORFILE", kEditNoRFile},
    {"NORPATH", kEditNoRPath},   {"NOWFILE", kEditNoWFile}, {"NOWPATH", kEditNoWPath},
    {"NOISTAT", kEditNoIStat},   {"IGRAVE", kEditIGrave},
};

// The options of one memo GET: the READ's copy of SET EDITOR, READONLY
// added by the GET's READONLY clause or a READONLY table, removed by EDIT.
std::uint16_t GetEditorOptions(std::uint16_t read_options, bool get_readonly, bool table_readonly,
                               bool get_edit);

// Key codes the editor reads (the READ's codes; extended keys are negative).
inline constexpr int kKeyCtrlW = 23;
inline constexpr int kKeyEsc = 27;

using MessageText = FixedText<128>;
using PathText = FixedText<96>;

// What the editor needs of the run besides the DOS gate and the screen.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // Waits for the next key (translated terminal sequences; extended keys
  // negative). A lost connection is the host's error.
  virtual format::Result<int> ReadKey() = 0;
  // Resolves a file name typed at ^KR or ^KW (no default extension), with
  // the run's name rules (protected names, HOMEPATH).
  virtual format::Status ResolveTypedName(std::string_view typed, PathText& full) = 0;
  // The runtime's message text for an error code.
  virtual void MessageFor(format::ErrorCode code, MessageText& out) = 0;
};

struct EditorContext {
  platform::Dos* dos = nullptr;
  DosCodeFn dos_code = nullptr;  // the host's DOS error table
  TerminalOutput* out = nullptr;
  EditorHost* host = nullptr;
  std::string_view work_path;  // resolved "NLC$MEnn.$$$"
  std::string_view hold_path;  // resolved "NLC$MHnn.$$$"
};

struct EditRequest {
  std::string_view field_name;  // shown on the status line
  std::uint8_t area = 0;
  std::uint16_t field = 0;     // the field's reference (pending list key)
  std::string_view memo_path;  // the table's memo file, full path
  std::uint32_t block = 0;     // the field's block number
  std::uint16_t options = 0;   // GetEditorOptions()
};

struct EditOutcome {
  int exit_key = kKeyEsc;  // kKeyCtrlW or kKeyEsc (LASTKEY())
  bool changed = false;    // the text was changed (READ SELECT counts it)
};

// Edits one memo field. Codes: 41 the memo file is missing; 1207 a text
// runs past the end of its file; 1203 no room for another pending text;
// DOS errors of the work and hold files; the host's errors.
format::Result<EditOutcome> EditMemo(EditorLine& line, const EditorContext& context,
                                     const EditRequest& request);

// Where the pending texts go at the end of READ: the glue opens the
// table's memo file of an area and sets the field (REPLACE rules).
class MemoTarget {
 public:
  virtual ~MemoTarget() = default;
  // The memo file of an area, open for reading and writing.
  virtual format::Result<int> OpenMemo(std::uint8_t area) = 0;
  virtual void CloseMemo(std::uint8_t area, int handle) = 0;
  virtual format::Status SetField(std::uint8_t area, std::uint16_t field, std::uint32_t block) = 0;
};

// The end of READ: unless it ended with Esc every pending text is written
// into its memo file and the field set; in every case the hold file is
// emptied and the list cleared. The first error is returned.
format::Status EndReadMemos(EditorLine& line, const EditorContext& context, bool escaped,
                            MemoTarget& target);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_EDITOR_H_
