// The data engine's work with run state: a line's work areas, the shared
// open-file table and the per-line area entries of the run slots, record
// positioning and buffers, write-through to the file and to the buffers of
// other lines, locks, and index maintenance. The verbs and functions in
// data_verbs.cc are thin layers over this.
//
// Per-line area entry, 19 bytes in the run slot (10 per slot); integers
// little-endian:
//   OFFSET  SIZE  FIELD
//      0      2   flags (0x8000 exclusive, 0x4000 file lock, 0x2000 record
//                 lock, 0x0010 an index is open, 0x0008 EOF, 0x0004 BOF,
//                 0x0002 another line on the same record, 0x0001 the file is
//                 open on more than one line)
//      2      2   1-based open-file entry of the table, 0 = area unused
//      4      4   current record number
//      8      4   locked record number
//     12      7   open-file entry of each open index
#ifndef RUNTIME_MODULE_DATA_ENGINE_H_
#define RUNTIME_MODULE_DATA_ENGINE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "platform/dos/dos.h"
#include "runtime/core/run.h"
#include "runtime/core/value.h"
#include "runtime/data/data_line.h"
#include "runtime/module/layers.h"

namespace runtime::dataeng {

using data::DataLine;
using data::WorkArea;

inline constexpr std::size_t kAreaEntrySize = 19;
inline constexpr std::size_t kEntryFlagsAt = 0;
inline constexpr std::size_t kEntryFileAt = 2;
inline constexpr std::size_t kEntryRecordAt = 4;
inline constexpr std::size_t kEntryLockedAt = 8;
inline constexpr std::size_t kEntryIndexesAt = 12;
inline constexpr std::uint16_t kAreaExclusive = 0x8000;
inline constexpr std::uint16_t kAreaFileLock = 0x4000;
inline constexpr std::uint16_t kAreaRecordLock = 0x2000;
inline constexpr std::uint16_t kAreaIndexOpen = 0x0010;
inline constexpr std::uint16_t kAreaEof = 0x0008;
inline constexpr std::uint16_t kAreaBof = 0x0004;
inline constexpr std::uint16_t kAreaSameRecord = 0x0002;
inline constexpr std::uint16_t kAreaShared = 0x0001;

// Open modes handed to the shared-file layer.
inline constexpr std::uint16_t kModeMailbox = 0x01;
inline constexpr std::uint16_t kModeJournal = 0x02;
inline constexpr std::uint16_t kModeReadOnly = 0x20;
inline constexpr std::uint16_t kModeExclusive = 0x100;

platform::Dos& DosOf(Run& run);
// The line's data state, set up (and cleared of a previous run's leftovers)
// on first use by a run. The engine asks for it many times in every
// instruction: after the first look of an instruction it is only found.
DataLine& SetUpLine(Run& run);
// The data lines of all run slots, from the module's layers (found once:
// the engine reaches them many times in every instruction and needs nothing
// else of the layers, not even LayersOf()'s note of the line's printer gate,
// which is the screen layer's business).
inline std::array<DataLine, kRunSlots + 1>& DataLines() {
  static std::array<DataLine, kRunSlots + 1>& lines = ModuleLayers().data;
  return lines;
}
inline DataLine& LineOf(Run& run) {
  DataLine& line = DataLines()[static_cast<std::size_t>(run.slot)];
  if (line.owner == &run && line.last_steps == run.steps) [[likely]]
    return line;
  return SetUpLine(run);
}
WorkArea& Current(Run& run);
// 1111 when the current area has no table.
format::Result<WorkArea*> OpenArea(Run& run);

// File names: the full path with the default extension, HOMEPATH (1236)
// and the protected names (1235, for every open, reading too) checked.
format::Status ResolveName(Run& run, std::string_view text, std::string_view extension,
                           FileSpec& out);

// USE: opens `path` in the current area (which the caller has closed).
format::Status OpenTable(Run& run, const FileSpec& spec, std::string_view alias,
                         std::uint16_t mode);
// Closes one area (writing back its record and header).
format::Status CloseArea(Run& run, int area);
format::Status CloseAllAreas(Run& run);
// Selecting: field marks move to the new current area.
void SelectArea(Run& run, int area);

// Indexes of an area.
format::Status OpenIndex(Run& run, int area, const FileSpec& spec);
format::Status CloseIndexes(Run& run, int area);
// `probe`, when given, is the key's value on the current record (INDEX ON
// has it as its first operand); otherwise the key text is evaluated.
format::Status CreateIndex(Run& run, std::string_view key_text, const FileSpec& spec, bool unique,
                           const Item* probe = nullptr);

// Positioning: each movement writes a dirty buffer first.
format::Status GoRecord(Run& run, int area, std::uint32_t r);
format::Status GoTop(Run& run, int area);
format::Status GoBottom(Run& run, int area);
format::Status Skip(Run& run, int area, std::int32_t n);
format::Status Seek(Run& run, int area, const Item& value, bool from_find);
bool IsVisible(Run& run, int area);

// The record buffer: read when needed.
format::Status EnsureRecord(Run& run, WorkArea& a);
format::Status AppendBlank(Run& run, int area);
// Stores `value` into field `field` of the current record (REPLACE).
format::Status ReplaceField(Run& run, int area, int field, const Item& value);
format::Status SetDeleted(Run& run, int area, bool deleted);
format::Status Zap(Run& run, int area);

// The 0-based number of the field named `name` in the open area `a`, or
// -1; found once per name and area (WorkArea::field_names).
int FieldNumber(WorkArea& a, std::string_view name);

// Field values as items (text points into the record buffer).
format::Status FieldItem(Run& run, int area, int field, Item& out);
// The area of an alias text (a name, a letter A..J or a number); 0 if none.
int AreaOfAlias(Run& run, std::string_view alias);
// The alias text of an alias entry's alias word: below the first glossary
// reference the word is the alias number the compiler gave ("M" for 0, the
// letters A to J for the areas 1 to 10, nothing past them); otherwise the
// name it references.
std::string_view AliasWordText(Run& run, std::uint16_t alias);
// An alias entry (alias -> field) at `ref`: the area its alias names, 0
// when no table is open there, and the field's name. False when `ref` is
// no alias entry.
bool AliasEntryOf(Run& run, std::uint16_t ref, int& area, std::string_view& field);
// A name the run added to the glossary area after the current area's table
// opened (the core's name_added hook): marked as that table's field when it
// names one.
void MarkAddedName(Run& run, std::uint16_t ref);

// Write-through of every area (the per-instruction hook).
format::Status WritePending(Run& run);

// Locks.
bool FileLock(Run& run, int area);
bool RecordLock(Run& run, int area);
void Unlock(Run& run, int area);
// NEWMAIL: true once after another line changed this line's record.
bool TakeNewMail(Run& run, int area);
// USING(): one character per line number 0..64.
void UsingMap(Run& run, int area, bool without_self, std::span<char, 65> out);

// Field reads of the evaluator come here.
void InstallFieldResolvers();
std::string_view GlossaryNameOf(Run& run, std::uint16_t ref);

// Today's date for header updates.
data::DbfDate Today(Run& run);

}  // namespace runtime::dataeng

#endif  // RUNTIME_MODULE_DATA_ENGINE_H_
