/*
 * Turns error codes into message texts and writes the report of a failing run. BuildMessageIndex
 * scans the message file once and stores in SharedTables where the text of each known code starts;
 * LookupMessage later reopens the file and reads one text from that offset. ReportError joins such
 * a text with the run's procedure, line and source and sends it through WriteText. An offset of 0
 * stands for no text, so a lookup finds nothing until the index has been built.
 */
#include "runtime/core/errors.h"

#include <array>
#include <utility>

#include "platform/dos/dos.h"
#include "runtime/core/glossary.h"
#include "runtime/core/output.h"
#include "runtime/core/run.h"

namespace runtime {
namespace {

using format::ErrorCode;

// The message index codes as ranges; expanded once at compile time.
constexpr std::pair<std::uint16_t, std::uint16_t> kIndexRanges[] = {
    {1, 1},       {3, 7},       {9, 10},      {12, 13},     {16, 16},     {19, 19},
    {23, 23},     {26, 26},     {28, 29},     {31, 31},     {33, 34},     {38, 39},
    {41, 44},     {48, 48},     {52, 52},     {55, 55},     {57, 63},     {72, 72},
    {75, 75},     {77, 78},     {88, 88},     {93, 94},     {102, 102},   {105, 109},
    {112, 112},   {123, 126},   {137, 137},   {1001, 1001}, {1003, 1003}, {1031, 1032},
    {1037, 1037}, {1051, 1069}, {1071, 1077}, {1079, 1080}, {1082, 1088}, {1090, 1091},
    {1093, 1095}, {1097, 1098}, {1100, 1100}, {1102, 1104}, {1106, 1106}, {1110, 1114},
    {1116, 1116}, {1120, 1120}, {1123, 1128}, {1130, 1140}, {1143, 1143}, {1145, 1207},
    {1210, 1216}, {1220, 1238}, {1301, 1329}, {1998, 1999}, {4000, 4001}, {4003, 4003},
    {4006, 4007}, {4009, 4013}, {4015, 4032},
};

// A write past the array is an error in a constant expression, so ranges that hold too many codes
// do not compile.
constexpr std::array<std::uint16_t, kMessageIndexSize> MakeIndexCodes() {
  std::array<std::uint16_t, kMessageIndexSize> out{};
  std::size_t n = 0;
  for (const auto& [lo, hi] : kIndexRanges) {
    for (int c = lo; c <= hi; ++c) out[n++] = static_cast<std::uint16_t>(c);
  }
  return out;
}
constexpr auto kIndexCodes = MakeIndexCodes();
// With too few codes the last slot would stay 0, so this check ties the ranges to exactly
// kMessageIndexSize codes.
static_assert(kIndexCodes[kMessageIndexSize - 1] == 4032);

// DOS error number -> code; entries 0 to 32.
constexpr std::uint16_t kDosMap[33] = {
    4000, 4001, 1 | format::kTrappableBit,
    4003, 6,    29,
    4006, 4007, 43,
    4009, 4010, 4011,
    4012, 4013, 4000,
    4015, 4016, 4017,
    4018, 4020, 4021,
    4022, 4023, 4024,
    4025, 4026, 4027,
    4028, 4029, 4030,
    4031, 4032, 4019,
};

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }
constexpr std::uint8_t kCtrlZ = 0x1A;

// Scans the message file text. `byte(i)` returns the byte at position i, or
// -1 at the end of the file; reading stops at the first 0x1A.
template <typename ByteAt>
void ScanMessages(SharedTables& shared, ByteAt byte) {
  // Cleared first, so that an early return below leaves the codes not yet met without a text.
  for (auto& e : shared.messages) e.position = 0;
  bool first_code_line = true;
  std::uint32_t pos = 0;
  for (;;) {
    // Skip line ends and empty lines.
    int c = byte(pos);
    while (c >= 0 && IsLineEnd(static_cast<std::uint8_t>(c))) c = byte(++pos);
    if (c < 0 || c == kCtrlZ) return;
    const std::uint32_t line_at = pos;
    int code = -1;
    if (c == '0') {
      int value = 0;
      bool good = true;
      // Looks ahead without moving pos. In "003E9" the digits 0, 3, E and 9 give 0x03E9 = 1001;
      // the end of the file or any other character makes this an ordinary line.
      for (std::uint32_t i = 1; i <= 4; ++i) {
        const int ch = byte(line_at + i);
        const int d = ch < 0 ? -1 : HexDigit(static_cast<std::uint8_t>(ch));
        if (d < 0) {
          good = false;
          break;
        }
        value = value * 16 + d;
      }
      if (good) code = value;
    }
    if (code >= 0) {
      if (first_code_line) {
        if (code != 0) return;  // the file is not ours: every message stays unknown
        first_code_line = false;
      } else {
        // The "0", four digits and the separator take six bytes, so a line at 22 has its text at
        // 28. An offset is thus at least 6, which keeps 0 free to mean none.
        const std::uint32_t text_at = line_at + 6;
        // A code outside the list matches nothing and is dropped; a repeated code overwrites the
        // earlier position.
        for (std::size_t i = 0; i < kIndexCodes.size(); ++i) {
          if (kIndexCodes[i] == code) {
            // Positions are 16-bit: a text beyond 65,535 bytes cannot be indexed.
            shared.messages[i].position =
                text_at <= 0xFFFF ? static_cast<std::uint16_t>(text_at) : 0;
            break;
          }
        }
      }
    }
    // Skip to the end of the line.
    while (c >= 0 && c != kCtrlZ && !IsLineEnd(static_cast<std::uint8_t>(c))) c = byte(++pos);
    if (c < 0 || c == kCtrlZ) return;
  }
}

void InitCodes(SharedTables& shared) {
  for (std::size_t i = 0; i < kIndexCodes.size(); ++i) shared.messages[i].code = kIndexCodes[i];
  // The extra entry with code 0 ends the list for LookupMessage.
  shared.messages[kIndexCodes.size()] = {};
}

// Digits come out lowest first and are pushed in reverse: 1074 is stored as 4, 7, 0, 1. The do
// loop makes 0 print as "0".
void AppendNumber(FixedText<512>& out, unsigned v) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

std::span<const std::uint16_t> MessageIndexCodes() { return kIndexCodes; }

ErrorCode MapDosError(int dos_error, bool timer_option) {
  int n = dos_error;
  // Without the option 20 becomes 19 and gives 4020, and 33 becomes 32 and gives 4019. The range
  // test has to follow, or 33 would end up as 4000.
  if (!timer_option && n >= 20) --n;
  if (n < 0 || n > 32) return static_cast<ErrorCode>(4000);
  return static_cast<ErrorCode>(kDosMap[n]);
}

void IndexMessageBytes(SharedTables& shared, std::span<const std::uint8_t> file) {
  InitCodes(shared);
  // The bytes are unsigned, so 0xFF arrives as 255 and cannot be taken for the end mark -1.
  ScanMessages(shared, [&](std::uint32_t i) -> int { return i < file.size() ? file[i] : -1; });
}

void BuildMessageIndex(SharedTables& shared, platform::Dos* dos) {
  // Done before the early returns, so the codes are listed even when there is no file to read.
  InitCodes(shared);
  for (auto& e : shared.messages) e.position = 0;
  if (dos == nullptr) return;
  auto opened = dos->Open(kMessageFileName, platform::Access::kRead);
  if (!opened.ok()) return;
  const int handle = *opened;
  // Read in 512-byte blocks; a failing read ends the file there. The scan
  // looks back at most a few bytes (a line's code digits), so the block
  // before the current one is kept.
  std::array<std::uint8_t, kMessageBlock> block{};
  std::array<std::uint8_t, kMessageBlock> previous{};
  std::uint32_t block_at = 0;
  std::size_t block_size = 0;
  std::size_t previous_size = 0;
  bool at_end = false;
  auto byte = [&](std::uint32_t i) -> int {
    // Loads forward until i is covered or a read gives nothing. block_at grows by the bytes really
    // read, so a short read keeps the offsets right.
    while (!at_end && i >= block_at + block_size) {
      previous = block;
      previous_size = block_size;
      block_at += static_cast<std::uint32_t>(block_size);
      auto got = dos->Read(handle, block);
      block_size = got.ok() ? *got : 0;
      if (block_size == 0) at_end = true;
    }
    if (i >= block_at && i < block_at + block_size) return block[i - block_at];
    // The kept block starts at block_at - previous_size. For a code line at 509 the digits at 512
    // and 513 load the second block, then the skip to the line end goes back to 510: 510 + 512 -
    // 512 is index 510.
    if (i < block_at && i + previous_size >= block_at)
      return previous[i + previous_size - block_at];
    return -1;
  };
  ScanMessages(shared, byte);
  (void)dos->Close(handle);
}

MessageText LookupMessage(const SharedTables& shared, platform::Dos* dos, std::uint16_t code) {
  MessageText text;
  const int number = code & format::kErrorNumberMask;
  if (number == 0 || dos == nullptr) return text;
  std::uint16_t position = 0;
  for (const auto& e : shared.messages) {
    if (e.code == 0) break;
    if (e.code == number) {
      position = e.position;
      break;
    }
  }
  if (position == 0) return text;
  auto opened = dos->Open(kMessageFileName, platform::Access::kRead);
  if (!opened.ok()) return text;
  const int handle = *opened;
  std::array<std::uint8_t, kMaxMessageText> buf{};
  std::size_t got = 0;
  auto sought = dos->Seek(handle, position, platform::SeekOrigin::kStart);
  // A seek that fails or lands elsewhere leaves got at 0: the text is empty, and the handle is
  // still closed.
  if (sought.ok() && *sought == position) {
    // The buffer is as long as a MessageText, so a longer text is cut here and the copy below
    // fits.
    auto r = dos->Read(handle, buf);
    if (r.ok()) got = *r;
  }
  (void)dos->Close(handle);
  for (std::size_t i = 0; i < got; ++i) {
    const std::uint8_t c = buf[i];
    if (IsLineEnd(c) || c == kCtrlZ) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void FormatErrorReport(std::string_view procedure, int line, std::string_view source,
                       std::uint16_t code, std::string_view text, FixedText<512>& out) {
  out.clear();
  out.append("\r[");
  out.append(procedure);
  out.push_back('-');
  AppendNumber(out, static_cast<unsigned>(line < 0 ? 0 : line));
  out.append("] ");
  if (!source.empty()) {
    // Only the first "|" is changed: "x | y + 1 | 2" is shown as "x = y + 1 | 2".
    bool replaced = false;
    for (char c : source) {
      if (c == '|' && !replaced) {
        c = '=';
        replaced = true;
      }
      out.push_back(c);
    }
    out.push_back('\r');
  }
  out.push_back('[');
  AppendNumber(out, code & format::kErrorNumberMask);
  out.append("] ");
  out.append(text.empty() ? kUnknownMessage : text);
  out.push_back('\r');
}

FixedText<10> ProcedureLabel(const Run& run) {
  FixedText<10> label;
  if (run.procedure == kMainProcedure) {
    label.assign("(main)");
  } else if (run.procedure == kEventProcedure) {
    label.assign("  --  ");
  } else {
    label.assign(GlossaryName(run, run.procedure).substr(0, 8));
  }
  return label;
}

int LastErrorNumber(const Run& run) { return run.last_error & format::kErrorNumberMask; }

MessageText RunMessage(Run& run, std::uint16_t code) {
  NaloomHeader& h = *run.module->header;
  // module_dos goes before dos. With both null LookupMessage returns an empty text, which the
  // report shows as kUnknownMessage.
  auto* dos = static_cast<platform::Dos*>(h.module_dos != nullptr ? h.module_dos : h.dos);
  return LookupMessage(*run.module->shared, dos, code);
}

void ReportError(Run& run, std::uint16_t code) {
  run.console_on = true;
  std::string_view source;
  // A view into the run's windows, not a copy: they must stay unchanged until FormatErrorReport
  // has taken the characters.
  if (run.record.source_size > 0) {
    source =
        std::string_view(reinterpret_cast<const char*>(run.windows.data() + run.record.source_at),
                         run.record.source_size);
  }
  const MessageText text = RunMessage(run, code);
  FixedText<512> out;
  const FixedText<10> label = ProcedureLabel(run);
  FormatErrorReport(label.view(), run.record.line, source, code, text.view(), out);
  WriteText(run, out.view());
}

format::Status SystemFault(Run& run, std::uint16_t id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  FixedText<32> out;
  out.append("\rSystem Fault at [");
  // The shifts 12, 8, 4 and 0 take the highest digit first and keep leading zeros: 0x01AF prints
  // as "01AF".
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(id >> shift) & 0xF]);
  out.append("]\r");
  WriteText(run, out.view());
  return ErrorCode::kSystemProblem;
}

format::Status SystemFault(Run& run, std::uint16_t id, std::uint16_t id2) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The full line has 18 + 4 + 1 + 4 + 2 = 29 characters, so it fits in 32.
  FixedText<32> out;
  out.append("\rSystem Fault at [");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(id >> shift) & 0xF]);
  out.push_back(':');
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(id2 >> shift) & 0xF]);
  out.append("]\r");
  WriteText(run, out.view());
  return ErrorCode::kSystemProblem;
}

}  // namespace runtime
