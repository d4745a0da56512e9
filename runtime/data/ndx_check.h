// The index checker: reads a whole index file page by page, from its header
// and nothing else, and says whether it is sound; then, given the keys a
// table's records should have, whether the index holds exactly those. Used
// by the tests after every kind of change and by the ndxcheck tool. It
// reads through its own code, not through NdxIndex, so a fault of the index
// code cannot hide itself.
#ifndef RUNTIME_DATA_NDX_CHECK_H_
#define RUNTIME_DATA_NDX_CHECK_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/status.h"
#include "runtime/data/ndx_layout.h"

namespace runtime::data {

struct IndexEntry {
  std::string key;  // key length bytes as stored
  std::uint32_t record = 0;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

struct IndexCheck {
  format::Status status;  // 1146 header, 1163 pages, 1150 too deep
  std::string problem;    // what was wrong, with the page; empty when sound
  NdxHeader header;
  std::vector<IndexEntry> entries;  // in key order
  int depth = 0;
  int pages_used = 0;
  // The header held the record of a split cut short: the pages were
  // checked as finishing it (the next change) leaves them.
  bool split_finished = false;
  // Likewise for a removal that had still to write the separator above.
  bool removal_finished = false;
};

// Soundness: a usable header (and split and separator records); every page
// reached once; entry counts within the maximum; children inside the file; all leaves at one depth;
// keys in order over the whole walk; every inner entry holds exactly the greatest entry (key and
// record) of its child's subtree.
IndexCheck CheckIndexFile(std::span<const std::uint8_t> file);

// Against a table: `expected` holds each record's key in record order (one
// per record). Without UNIQUE every record must appear once; with UNIQUE,
// exactly the first record of each distinct key. Returns the first
// difference, or an empty string.
std::string CompareWithRecords(const IndexCheck& check, const std::vector<IndexEntry>& expected);

}  // namespace runtime::data

#endif  // RUNTIME_DATA_NDX_CHECK_H_
