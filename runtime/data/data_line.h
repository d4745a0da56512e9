// The data engine's state of one line (one run slot): its ten work areas,
// its index page cache, the data settings and the state of a scoped command
// that is being executed record by record. The module holds one per run slot
// (runtime/module/layers.h); other lines reach it through the same table for
// the write-through of records and headers.
//
// Work-area states (one area):
//   empty --USE--> open --USE/CLOSE/end of run--> empty
//   while open, the record pointer is on a record, at EOF (record number =
//   count + 1), at BOF (record number 1) or both (empty table); the record
//   buffer is absent (buffer_valid false), valid, or dirty (valid and
//   buffer_dirty). Invariants:
//    1. buffer_dirty implies buffer_valid.
//    2. eof implies recno == count + 1; bof implies recno == 1 (or 0 records).
//    3. A dirty buffer is written before the pointer moves, before the area
//       closes and at every instruction boundary (write-through).
//    4. open_areas has the bit of exactly the open areas (the engine sets it
//       where an area opens and clears it where one closes).
//    5. write_pending is set while an open area has a dirty buffer or a
//       dirty header: the engine sets it before any change can make one
//       (a buffer is changed only after the record was ensured, or after
//       APPEND BLANK), and only the write-through clears it, when nothing
//       is left to write.
#ifndef RUNTIME_DATA_DATA_LINE_H_
#define RUNTIME_DATA_DATA_LINE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/data/dbf_table.h"
#include "runtime/data/dbt_memo.h"
#include "runtime/data/limits.h"
#include "runtime/data/ndx_index.h"
#include "runtime/data/page_cache.h"

namespace runtime::data {

inline constexpr int kMaxWorkAreas = 10;
inline constexpr int kMaxRelations = 9;
inline constexpr std::size_t kMaxAliasLength = 10;
// Records read ahead per area, in one read: a scan in record order reads
// the file a block at a time (records visited out of order are read one by
// one). Writes of any line update the blocks that hold
// the record (see the write-through).
inline constexpr std::size_t kReadBlockSize = 8192;

// The key of one open index: a field of the table (field >= 0) or an
// expression compiled again from its text for each key (field < 0).
struct IndexSlot {
  std::unique_ptr<NdxIndex> index;
  int handle = 0;
  int file_entry = 0;  // 1-based shared open-file entry
  int key_field = -1;
  std::array<char, kMaxPathLength + 1> path{};
  // The key of the current record at the last positioning, for expression
  // keys (compared after the record is written).
  std::array<std::uint8_t, kMaxCharKeyLength> saved_key{};
  bool saved_valid = false;
  // The record whose key saved_key is: a step over invisible records moves
  // the pointer without saving keys, and another record's key must not be
  // taken for this one's.
  std::uint32_t saved_record = 0;
  // The file is open in an earlier slot of the same area too (listed twice,
  // or under two names): that slot alone puts the keys in, so that no
  // record gets two entries, and this one reads the file again after.
  bool repeat = false;
};

// The field numbers REPLACE found for its target names in an area (a
// name as written, up to the 10 significant characters): the field list of
// a table never changes while it is open, and the area starts empty again
// at every open.
inline constexpr int kFieldNameMemo = 8;
struct FieldNameMemo {
  std::array<char, kMaxAliasLength> name{};
  std::uint8_t size = 0;  // 0: unused
  std::int16_t field = -1;
};

struct WorkArea {
  bool open = false;
  std::optional<DbfTable> table;
  std::optional<MemoFile> memo;
  int memo_handle = 0;
  int file_entry = 0;  // 1-based shared open-file entry
  std::array<char, kMaxAliasLength + 1> alias{};
  std::array<char, kMaxPathLength + 1> path{};
  bool read_only = false;
  bool exclusive = false;
  // Opened in MAILBOX mode (every opener of the file agrees on it): its one
  // record is never added to nor taken away.
  bool mailbox = false;
  // SET FILTER TO: the condition text, empty when none is set.
  std::array<char, 256> filter{};

  std::uint32_t recno = 1;
  bool bof = true;
  bool eof = true;
  bool found = false;
  bool deleted = false;
  bool buffer_valid = false;
  bool buffer_dirty = false;
  bool changed_elsewhere = false;  // NEWMAIL: another line changed this record
  std::array<std::uint8_t, kMaxRecordLength + 2> buffer{};
  std::array<std::uint8_t, kReadBlockSize> block{};
  std::uint32_t block_first = 0;  // first record held; 0 = none
  std::uint32_t block_count = 0;
  // The record last read from the file or the block: a read of the record
  // after it reads a block ahead (a scan), any other record is read alone.
  std::uint32_t last_read = 0;
  // The record an index step of order `walk_order` put the pointer on, as
  // long as nothing can have changed the record since (no change made here,
  // none taken in from another area): the controlling index then stands on
  // the record's entry with its current key, and the next step goes on from
  // there without reading the record for its key. 0: none.
  std::uint32_t walk_record = 0;
  int walk_order = 0;

  bool file_lock = false;
  bool record_lock = false;
  std::uint32_t locked_record = 0;

  std::array<IndexSlot, kMaxIndexesPerArea> indexes;
  int index_count = 0;
  int order = 0;  // 0: record order, else 1..index_count

  std::array<FieldNameMemo, kFieldNameMemo> field_names{};
  int field_names_next = 0;  // the entry a new name takes (round robin)

  // LOCATE's scope for CONTINUE.
  bool locate_valid = false;
  std::uint32_t locate_position = 0;  // the LOCATE instruction
  std::uint32_t continue_return = 0;  // after CONTINUE, where LOCATE goes back to
  // A limited scope (NEXT n, RECORD n): the records it still allowed at
  // the last match, that one included; CONTINUE goes no further.
  bool locate_limited = false;
  std::uint32_t locate_left = 0;
};

struct Relation {
  bool in_use = false;
  bool by_recno = false;
  int parent = 0, child = 0;
  std::array<char, kMaxKeyExpressionLength + 1> expression{};
};

// A scoped command between two of its executions.
struct PendingScope {
  bool active = false;
  std::uint32_t position = 0;  // its instruction
  int area = 0;
  std::uint32_t left = 0;  // NEXT n: records still allowed; 0 = unlimited
  bool limited = false;
};

// The bit of area n (1..10) in DataLine::open_areas.
constexpr std::uint16_t AreaBit(int area) { return static_cast<std::uint16_t>(1u << area); }

struct DataLine {
  // What every instruction reads comes first, together (the areas and the
  // page cache behind it are large).
  const void* owner = nullptr;   // the Run this entry was set up for
  std::uint32_t last_steps = 0;  // the run's step count when last used
  // AreaBit(n) set exactly while areas[n].open (4.): the per-instruction
  // write-through visits these areas only.
  std::uint16_t open_areas = 0;
  bool write_pending = false;  // 5.: the write-through has to look
  int current = 1;
  int dynamic_buffers = 0;                        // cache.dynamic_buffers(), as last adjusted
  std::array<WorkArea, kMaxWorkAreas + 1> areas;  // index 0 unused
  PageCache cache;
  std::array<Relation, kMaxRelations> relations{};
  // AreaBit(n) set exactly while area n is the parent of a relation in use
  // (NoteRelations after every change): a move of any other area has no
  // child to take along.
  std::uint16_t related_parents = 0;
  // The areas whose relations are moving their children right now: a
  // relation that leads back to one of them (an area related into itself,
  // or a ring of relations) moves that area without following its
  // relations again, so that the repositioning ends.
  std::uint16_t settling = 0;
  PendingScope scope;
  // Counts the tables opened and closed in the line's areas: what a scoped
  // command decoded from its operands once (field numbers, aliases) holds
  // while it has not moved.
  std::uint32_t area_changes = 0;
  bool set_deleted = false;
  bool set_softseek = false;
  bool set_unique = false;
  bool set_exclusive = false;
  bool suspend_visibility = false;  // a relation positions its child
};

// Sets related_parents from the relations.
inline void NoteRelations(DataLine& line) {
  line.related_parents = 0;
  for (const Relation& r : line.relations)
    if (r.in_use) line.related_parents |= AreaBit(r.parent);
}

}  // namespace runtime::data

#endif  // RUNTIME_DATA_DATA_LINE_H_
