// The screen layer's state of one line (one run slot): terminal model,
// colours, printer and alternate file state, keyboard and GET/READ state.
// Fixed sizes only; the module holds one per run slot
// (runtime/module/layers.h).
//
// Life of an entry: it starts inactive (all defaults); the first screen
// operation of a run activates it with the caller's terminal size and ANSI
// flag; the end of the run releases the printer, closes the alternate file
// and makes it inactive again.
#ifndef RUNTIME_SCREEN_SCREEN_LINE_H_
#define RUNTIME_SCREEN_SCREEN_LINE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/screen/alternate_file.h"
#include "runtime/screen/date.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/get_form.h"
#include "runtime/screen/number_text.h"
#include "runtime/screen/output_sink.h"
#include "runtime/screen/printer.h"
#include "runtime/screen/terminal_output.h"

namespace runtime::screen {

// An output sink that hands the bytes to a function of the caller (the
// host's output service in a run).
class ForwardSink : public OutputSink {
 public:
  using WriteFn = format::Status (*)(void* context, std::string_view bytes);
  void Bind(WriteFn fn, void* context) {
    fn_ = fn;
    context_ = context;
  }
  format::Status Write(std::string_view bytes) override {
    return fn_ == nullptr ? format::Status() : fn_(context_, bytes);
  }

 private:
  WriteFn fn_ = nullptr;
  void* context_ = nullptr;
};

// An alternate file opened through a file-handle service of the caller.
class HandleFile : public ByteFile {
 public:
  struct Ops {
    format::Status (*write)(void* ctx, int handle, std::span<const std::uint8_t> bytes);
    format::Result<std::size_t> (*read)(void* ctx, int handle, std::span<std::uint8_t> out);
    format::Result<std::uint32_t> (*size)(void* ctx, int handle);
    format::Status (*seek)(void* ctx, int handle, std::uint32_t offset);
    format::Status (*close)(void* ctx, int handle);
  };
  void Bind(const Ops* ops, void* context, int handle) {
    ops_ = ops;
    context_ = context;
    handle_ = handle;
  }
  format::Status Write(std::span<const std::uint8_t> bytes) override {
    return ops_->write(context_, handle_, bytes);
  }
  format::Result<std::size_t> Read(std::span<std::uint8_t> out) override {
    return ops_->read(context_, handle_, out);
  }
  format::Result<std::uint32_t> Size() override { return ops_->size(context_, handle_); }
  format::Status Seek(std::uint32_t offset) override {
    return ops_->seek(context_, handle_, offset);
  }
  format::Status Close() override { return ops_->close(context_, handle_); }

 private:
  const Ops* ops_ = nullptr;
  void* context_ = nullptr;
  int handle_ = -1;
};

// Keyboard sizes. The type-ahead ring holds SET TYPEAHEAD bytes (an
// extended key takes two: 0 and its code byte).
inline constexpr int kMaxTypeahead = 255;
inline constexpr int kDefaultTypeahead = 255;
inline constexpr int kFunctionKeyCount = 9;  // F2 .. F10
inline constexpr int kMaxLineInput = 254;    // ACCEPT, INPUT

struct KeyboardState {
  std::array<std::uint8_t, kMaxTypeahead + 1> ring{};
  int size = kDefaultTypeahead;  // 0: off
  int count = 0, head = 0;
  int last_key = 0;  // LASTKEY()
  // The function-key text being delivered: key index and next character.
  int text_key = -1;
  int text_at = 0;
  std::array<FixedText<255>, kFunctionKeyCount> texts{};
};

// The last READ's outcome and the settings of the line-input commands.
struct InputSettings {
  bool confirm = false;     // SET CONFIRM
  bool bell = true;         // SET BELL
  bool delimiters = false;  // SET DELIMITERS ON
  char delimiter_left = ':';
  char delimiter_right = ':';
  UpdateBell update_bell = UpdateBell::kOff;  // SET UPDATE BELL
  int read_key = 0;                           // READKEY()
  bool updated = false;                       // UPDATED()
};

struct ScreenLine {
  bool active = false;
  ForwardSink sink;
  std::optional<TerminalOutput> terminal;

  // Devices (SET CONSOLE is the core's console flag).
  bool printer_on = false;      // SET PRINTER ON
  bool device_printer = false;  // SET DEVICE TO PRINTER
  // No printer port of the server is mapped to this module yet, so the
  // ports here exist for nobody and ownership never changes.
  PrinterPorts ports;
  LinePrinter printer;
  HandleFile alternate_handle;
  AlternateFile alternate;

  DateSettings date;
  DisplayRules rules = DisplayRules::kNalo;

  KeyboardState keys;
  InputSettings input;
  GetPool gets;
  // SET FORMAT TO: the format procedure's first record (0: none), and
  // whether the READ under way has collected its GETs through it.
  std::uint32_t format_routine = 0;
  bool format_collected = false;
  // A READ that left for the memo editor and repaints its form: the GET
  // to go on at, whether the memo editor's READ has begun, and whether
  // the READ stored anything before the repaint.
  int resume_at = -1;
  bool memos_begun = false;
  bool read_stored = false;
};

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_SCREEN_LINE_H_
