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

struct TransferLine {
  TransferCopy copy;
  // AVERAGE: the records taken so far, set to 0 by its first execution.
  std::uint32_t average_count = 0;
};

}  // namespace runtime

#endif  // RUNTIME_MODULE_TRANSFER_LINE_H_
