// The verb dispatch table and the hooks through which the later layers
// (values, variables, tables, screen) join the interpreter loop without
// touching it.
//
// A verb code below 256 indexes the main table; 257 to 276 the second
// range. Each entry is one of: no verb (16), not implemented (1077), not yet
// (1998), specified but without a handler in this build (1077 until its
// layer registers one), or a handler.
#ifndef RUNTIME_CORE_DISPATCH_H_
#define RUNTIME_CORE_DISPATCH_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "runtime/core/limits.h"

namespace runtime {

struct Run;
struct FileSpec;

// The operand value list of the current record: one 16-bit reference per
// value (a glossary element, or a temporary made by the evaluator).
struct ValueList {
  int count = 0;
  std::array<std::uint16_t, kMaxOperands> refs{};
};

// A resolved value: its type byte and the bytes after it. Character values
// are given as their characters ("B" and "C" alike).
struct Value {
  std::uint8_t type = '-';
  std::span<const std::uint8_t> data;
};

using VerbHandler = format::Status (*)(Run& run, const ValueList& values);

enum class VerbKind : std::uint8_t {
  kNoVerb,          // 16
  kNotImplemented,  // 1077
  kNotYet,          // 1998
  kAwaiting,        // a handler of a later layer; 1077 until registered
  kHandler,
};

struct VerbEntry {
  VerbKind kind = VerbKind::kNoVerb;
  VerbHandler handler = nullptr;
};

// Hooks of the later layers; each has a core default (see evaluator.h).
struct Hooks {
  // Fills the value list of the current record (Part of the evaluator).
  format::Status (*evaluate_operands)(Run& run, ValueList& values) = nullptr;
  // Runs the current record's operands and verb in one go when the
  // evaluator holds a compact form of both: the operands are evaluated, a
  // pending parameter list is refused and the verb's work is done in the
  // order of the general way, with the same codes. False (with `out`
  // untouched) leaves the record to the general way; nullptr: always.
  bool (*execute_compact)(Run& run, format::Status& out) = nullptr;
  // Resolves a reference to its value.
  format::Result<Value> (*resolve)(Run& run, std::uint16_t ref) = nullptr;
  // Releases the temporaries of the previous record.
  void (*release_temporaries)(Run& run) = nullptr;
  // Data engine: write pending record changes of all work areas; settle
  // pending updates before REPLACE, READ, APPEND BLANK and APPEND FROM.
  format::Status (*write_pending_changes)(Run& run) = nullptr;
  format::Status (*settle_updates)(Run& run) = nullptr;
  // Whether new mail has arrived for the caller (ON NEWMAIL).
  bool (*new_mail)(Run& run) = nullptr;
  // Memory variables: release the variables of a depth (RETURN); turn a DO
  // argument into a pending parameter reference.
  void (*release_depth)(Run& run, int depth) = nullptr;
  format::Status (*pass_parameter)(Run& run, std::uint16_t ref, std::uint16_t& out) = nullptr;
  void (*drop_parameters)(Run& run) = nullptr;
  // Shows one value as ? does (default display format).
  format::Status (*display_value)(Run& run, const Value& value) = nullptr;
  // All text output; nullptr: the screen through the host.
  void (*write_text)(Run& run, std::string_view text) = nullptr;
  // Closes output redirection (HALT) and, at the end of a run, every
  // table, low-level file, editor and screen resource.
  void (*close_redirection)(Run& run) = nullptr;
  void (*close_run_resources)(Run& run) = nullptr;
  // The keys the event check looks at (ON ESCAPE, ON KEY, the Escape check
  // and its prompt) as the keyboard layer translates them, so that a
  // terminal sequence is one key: the next key not taken (0 when none is
  // waiting), and the next key taken (waiting for one). nullptr: the raw
  // key queue.
  format::Result<int> (*peek_event_key)(Run& run) = nullptr;
  format::Result<int> (*take_event_key)(Run& run) = nullptr;
  // The full path of a file name the core opens itself (memory files),
  // with its default extension, under the name rules the data engine
  // applies to every file (HOMEPATH, the protected names). nullptr: the
  // file specification rule alone, relative to the program's directory.
  format::Status (*resolve_file_name)(Run& run, std::string_view text, std::string_view extension,
                                      FileSpec& out) = nullptr;
  // Before the core writes a file of its own in place of one of that name
  // (SAVE TO): 108 when a work area of any line has the file open (a
  // table, its memo file, an index), which the new file would destroy
  // under it; COPY TO and FCREATE refuse it the same way. nullptr: no look.
  format::Status (*check_replace)(Run& run, std::string_view path) = nullptr;
  // A name entry the run has just added to the glossary area (a macro, a
  // filter, key or relation text, TYPE() naming a name the program does
  // not): the data engine marks it when it is a field of the current area,
  // as it marks the program's own names when the area's table opens.
  void (*name_added)(Run& run, std::uint16_t ref) = nullptr;
};

struct Dispatch {
  std::array<VerbEntry, 256> main{};
  std::array<VerbEntry, 20> second{};  // codes 257 to 276
  Hooks hooks;
  // Steps a run may take before it ends with 1999 (0 = no limit): for
  // fuzzing and tests, never set by the module itself.
  std::uint32_t step_limit = 0;
};

// The table with every entry's kind and no handlers, and the core defaults
// of the hooks.
void InitDispatch(Dispatch& d);

// Installs a handler. REQUIRES: `code` is a verb of the table (not 16,
// 1077 or 1998).
void RegisterVerb(Dispatch& d, std::uint16_t code, VerbHandler handler);

// The entry of a code; nullptr for a code outside both ranges.
const VerbEntry* FindVerb(const Dispatch& d, std::uint16_t code);

// The code a verb without handler answers with, or kOk when it has one.
format::ErrorCode UnhandledCode(const VerbEntry* entry);

}  // namespace runtime

#endif  // RUNTIME_CORE_DISPATCH_H_
