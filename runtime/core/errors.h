// Run-time errors: the DOS error map, the message file and its index, the
// error report that ends a failing run, and the system fault line.
//
// Message file "NALOEMSG.TXT" (read-only, opened by its bare name through
// the module's DOS gate): lines end with CR, LF or both; 0x1A ends the file.
// A code line is "0", four hex digits, one separator character and the text.
// The first code line must carry code 0000, else no text is taken. Text
// positions are 16-bit offsets of the byte after the separator.
#ifndef RUNTIME_CORE_ERRORS_H_
#define RUNTIME_CORE_ERRORS_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "format/status.h"
#include "runtime/core/fixed_text.h"
#include "runtime/core/limits.h"
#include "runtime/core/shared_tables.h"

namespace platform {
class Dos;
}

namespace runtime {

struct Run;

inline constexpr std::string_view kMessageFileName = "NALOEMSG.TXT";
inline constexpr std::string_view kUnknownMessage = "(Unknown ecode)";

// The fixed list of codes that may have a text, ascending.
std::span<const std::uint16_t> MessageIndexCodes();

// Maps a DOS error number to its code. `timer_option` is the header's option
// bit 0; without it numbers of 20 and above are first lowered by one.
format::ErrorCode MapDosError(int dos_error, bool timer_option);

// Builds the message index from the message file read through `dos`. A
// missing or bad file leaves every position 0.
void BuildMessageIndex(SharedTables& shared, platform::Dos* dos);

// Builds the index from the file's bytes (the scanning rule alone).
void IndexMessageBytes(SharedTables& shared, std::span<const std::uint8_t> file);

using MessageText = FixedText<kMaxMessageText>;

// The text of a code (low 12 bits used); empty when there is none or when
// the file cannot be read.
MessageText LookupMessage(const SharedTables& shared, platform::Dos* dos, std::uint16_t code);

// The report line(s) of a failing run, built into `out`.
//   CR "[" procedure "-" line "] " [source text CR] "[" code "] " text CR
void FormatErrorReport(std::string_view procedure, int line, std::string_view source,
                       std::uint16_t code, std::string_view text, FixedText<512>& out);

// Writes the error report of the run's current record through the run's
// output (console switched on first).
void ReportError(Run& run, std::uint16_t code);

// ERROR(): the last error's low 12 bits; 0 when no step has failed.
int LastErrorNumber(const Run& run);

// The message text of a code for this run: MESSAGE(n) with n taken as a
// 16-bit integer, MESSAGE() with the last error.
MessageText RunMessage(Run& run, std::uint16_t code);

// Writes "System Fault at [id]" and returns 1999.
format::Status SystemFault(Run& run, std::uint16_t id);
format::Status SystemFault(Run& run, std::uint16_t id, std::uint16_t id2);

// The procedure name the report shows: "(main)", "  --  " for an event
// routine, otherwise the name (at most 8 characters).
FixedText<10> ProcedureLabel(const Run& run);

}  // namespace runtime

#endif  // RUNTIME_CORE_ERRORS_H_
