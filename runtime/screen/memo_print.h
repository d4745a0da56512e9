// ? and ?? of a memo field: the text printed word-wrapped in lines of
// exactly SET MEMOWIDTH characters, kept in a block under the column where
// printing began. Pure: the caller reads the text and routes the output.
#ifndef RUNTIME_SCREEN_MEMO_PRINT_H_
#define RUNTIME_SCREEN_MEMO_PRINT_H_

#include <cstdint>
#include <string_view>

#include "format/status.h"
#include "runtime/screen/output_sink.h"

namespace runtime::screen {

inline constexpr int kDefaultMemoWidth = 50;
inline constexpr int kMaxMemoWidth = 255;

// Prints `text` (up to its first 0x1A, if any) to `out`. Width 0 prints
// nothing; an empty text prints `width` blanks. LF and `soft_end` are
// skipped; a CR ends a line; a full line is cut after its last blank (at
// the width without one) and the blanks and line ends after a cut are
// skipped. Each line but the last is followed by 0x0D and `start_col`
// blanks; every line is filled with blanks to the width.
format::Status PrintMemo(std::string_view text, int width, int start_col, std::uint8_t soft_end,
                         OutputSink& out);

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_MEMO_PRINT_H_
