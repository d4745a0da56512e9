// LineDos: the DOS gate the runs see. Every request goes to the gate it
// wraps (the drives, and the printers in front of them), except the DOS
// environment, which is the host's own making: the sysop's settings and
// NODE, the number of the line asking, never the host process's
// environment, which may hold secrets. One LineDos serves every line of a
// host (the runtime shares open files between lines by their gate), so the
// line asking is told by `line`, a function the host answers from the
// line whose code runs. The protected-file query goes to `guard`, the gate that knows
// the protected files (a HostDos behind a wrapper that does not pass the
// query on), or to the wrapped gate when there is none.
#ifndef PLATFORM_DOS_LINE_DOS_H_
#define PLATFORM_DOS_LINE_DOS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/forwarding_dos.h"

namespace platform {

// The environment of a line: `settings` ("NAME=value", names upper-cased
// as DOS SET does; a later setting of a name replaces an earlier one), then
// NODE=<line> unless the settings give NODE or `line` is below 0.
std::vector<std::string> LineEnvironment(const std::vector<std::string>& settings, int line);

// True for a setting "NAME=value" that a DOS environment can hold: a name
// of 1 to 32 characters without "=", blanks or control characters, a value
// without control characters, 127 bytes at most in all.
bool ValidEnvironmentSetting(std::string_view setting);

class LineDos : public ForwardingDos {
 public:
  // `settings` as for LineEnvironment; `line` gives the number of the line
  // asking (below 0: none, no NODE).
  LineDos(Dos& inner, std::vector<std::string> settings, const Dos* guard,
          std::function<int()> line)
      : ForwardingDos(inner),
        settings_(std::move(settings)),
        guard_(guard),
        line_(std::move(line)) {}

  // The files are the wrapped gate's alone: its positioned transfers are
  // passed on whole (ForwardingDos makes them a seek and a transfer, for
  // the wrappers that change those for some handles).
  DosResult<std::size_t> ReadAt(int handle, std::uint64_t position,
                                std::span<std::uint8_t> out) override {
    return inner_.ReadAt(handle, position, out);
  }
  DosResult<std::size_t> WriteAt(int handle, std::uint64_t position,
                                 std::span<const std::uint8_t> data) override {
    return inner_.WriteAt(handle, position, data);
  }

  // Names are matched without regard to case, as DOS matches them.
  std::optional<std::string> GetEnv(std::string_view name) const override;
  std::vector<std::string> Environment() const override {
    return LineEnvironment(settings_, line_ ? line_() : -1);
  }
  bool IsProtected(std::string_view path) const override {
    return guard_ != nullptr ? guard_->IsProtected(path) : inner_.IsProtected(path);
  }

 private:
  std::vector<std::string> settings_;
  const Dos* guard_;
  std::function<int()> line_;
};

}  // namespace platform

#endif  // PLATFORM_DOS_LINE_DOS_H_
