// The data transfer state of one line, kept in the module's per-line
// layers (layers.h) between the executions of a record-at-a-time command:
// the COPY TO or APPEND FROM under way, and the record count of AVERAGE.
#ifndef RUNTIME_MODULE_TRANSFER_LINE_H_
#define RUNTIME_MODULE_TRANSFER_LINE_H_

#include <array>
#include <cstdint>

#include "runtime/data/text_export_line.h"
#include "runtime/data/text_import_reader.h"
#include "runtime/data/transfer_format.h"

namespace runtime {

// A COPY TO or APPEND FROM under way (transfer_tables.cc draws its states).
struct TransferCopy {
  bool active = false;
  bool copy_to = false;        // records come from the current table (else APPEND FROM)
  bool text = false;           // the other side is a text file
  std::uint32_t position = 0;  // the instruction
  int start_area = 0;
  int temp_area = 0;  // 0: none (a text file)
  int receiving_area = 0;
  data::TextFormat format;
  int list_count = 0;
  std::array<int, data::kMaxFieldItems> list{};
  int handle = 0;
  data::TextWriter writer;
  data::TextCursor cursor;
  // APPEND FROM a text: its own scope (the pseudo-table is no work area).
  bool limited = false;
  std::uint32_t left = 0;
};

// The clause words of the records a line executes, matched once per record
// (transfer_clauses.cc): a scoped command runs once per record of its
// scope, and matching its words every time cost more than the record's
// own work. An answer is kept only for an operand whose reference names a
// fixed text (a name entry or a constant of the record's local glossary),
// and is used only while the operand at that place has the same reference:
// a macro or an empty operand that moves the others is matched afresh.
inline constexpr int kClauseMemoRecords = 8;    // a loop body's scoped commands
inline constexpr int kClauseMemoOperands = 24;  // REPLACE of eight fields
inline constexpr int kClauseMemoName = 16;      // names are significant to 10
inline constexpr int kClauseLists = 3;          // ClauseList in transfer_glue.h
inline constexpr std::uint8_t kClauseUnknown = 0xFF;

// A scoped command's whole reading of its operands, kept with the record
// so that the executions after the first (one per record of the scope)
// read only the values again (transfer_clauses.cc, KeptShape): which
// operands are scope words and their arguments, and the verb's own list
// (REPLACE: target operand, area and field; COUNT/SUM/AVERAGE: the TO
// variables' operands and the SUM fields). It holds while every operand has
// the reference it was read with, each operand read as a word names fixed
// text, the same area is current and no table was opened or closed since.
inline constexpr int kShapeScopeWords = 8;
struct ClauseShape {
  bool valid = false;
  std::uint8_t count = 0;  // operands
  int current = 0;         // the line's current area
  std::uint32_t area_changes = 0;
  std::array<std::uint16_t, kClauseMemoOperands> refs{};
  // Scope words (1 RECORD ... 6 WHILE) and the operand of their argument
  // (0 for REST and ALL).
  int scope_count = 0;
  std::array<std::uint8_t, kShapeScopeWords> scope_word{};
  std::array<std::uint8_t, kShapeScopeWords> scope_arg{};
  bool has_range = false;
  // The verb's list.
  int list_count = 0;
  std::array<std::uint8_t, kClauseMemoOperands> at{};
  std::array<std::int16_t, kClauseMemoOperands> field{};
  std::array<std::int8_t, kClauseMemoOperands> area{};
  int field_count = 0;  // SUM/AVERAGE: fields in `field` apart from `at`
};

struct ClauseMemoRecord {
  std::uint32_t position = 0;  // the instruction; 0 = unused
  // The reference the answers at each operand place were found for; 0 =
  // none kept there.
  std::array<std::uint16_t, kClauseMemoOperands> refs{};
  std::array<std::array<std::uint8_t, kClauseLists>, kClauseMemoOperands> answers{};
  // The operand's name text (kClauseUnknown: not looked at yet).
  std::array<std::uint8_t, kClauseMemoOperands> name_size{};
  std::array<std::array<char, kClauseMemoName>, kClauseMemoOperands> names{};
  ClauseShape shape;
};

struct ClauseMemo {
  // The run the records belong to: another run in the slot starts afresh.
  const void* owner = nullptr;
  int program_entry = 0;
  int program_handle = 0;
  std::uint32_t steps = 0;
  int last = 0;  // the record used last
  int next = 0;  // the one a new record takes (round robin)
  std::array<ClauseMemoRecord, kClauseMemoRecords> records{};
};

struct TransferLine {
  TransferCopy copy;
  ClauseMemo clauses;
  // AVERAGE: the records taken so far, set to 0 by its first execution.
  std::uint32_t average_count = 0;
};

}  // namespace runtime

#endif  // RUNTIME_MODULE_TRANSFER_LINE_H_
