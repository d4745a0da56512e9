// The host of the runtime module: loads NALOOM at run time, fills its
// header, owns the lines and their callers' I/O, and enters the module once
// per line, each line on a thread of its own.
//
// The host lock: held whenever module code runs, released only inside
// service calls. A line takes it (and the host writes that line's fields
// into the header) before its module code runs, and gives it up (saving
// the status byte) inside a service call that waits. So module code of one
// line always runs undisturbed to its next service call.
//
// Two ways to schedule:
//   stream lines (run, door, serve): a first-come first-served lock: the
//     lines waiting for it queue up and each is woken alone when its turn
//     comes. A line that has held it for a time slice gives way at its
//     next poll, so a busy program never shuts the other lines out; keys
//     come from a connection, the end of the input is the caller hanging
//     up.
//   scripted lines (tests): the lock is a baton passed in a fixed order at
//     the service calls that wait or poll; keys come from a key script on a
//     scripted clock that moves one tick per poll and jumps ahead when
//     every line waits. Runs are the same every time.
#ifndef PLATFORM_HOST_HOST_H_
#define PLATFORM_HOST_HOST_H_

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/host/key_script.h"
#include "platform/host/user_record.h"
#include "runtime/core/naloom.h"

namespace platform {

// The loaded module file.
class ModuleLibrary {
 public:
  // nullptr and `error` set when the file cannot be loaded or is no module
  // (no header, wrong mark or version).
  static std::unique_ptr<ModuleLibrary> Open(const std::string& path, std::string& error);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;
  NaloomHeader& header() { return *header_; }

 private:
  ModuleLibrary(void* handle, NaloomHeader* header) : handle_(handle), header_(header) {}
  void* handle_;
  NaloomHeader* header_;
};

struct LineSettings {
  int number = 1;
  std::string tail;          // the DOS command tail
  std::uint8_t options = 0;  // the header's options byte for this line
  UserFields user;
  Dos* dos = nullptr;  // the line's DOS gate
};

class Host;

// One line: its settings, data area, user record and caller I/O.
class Line {
 public:
  Line(Host& host, LineSettings settings);
  virtual ~Line() = default;
  const LineSettings& settings() const { return settings_; }
  std::uint8_t status() const { return status_; }
  bool dropped() const { return dropped_; }
  // The caller's user record as the run left it (status bit 0: changed).
  const std::array<std::uint8_t, kUserRecordSize>& user_record() const { return user_; }
  // Replaces the user record before the run (a front end that learns the
  // caller's screen size late).
  void set_user_record(const std::array<std::uint8_t, kUserRecordSize>& r) { user_ = r; }

  // Services, called with the host lock held.
  virtual std::int32_t WaitForEvents(std::uint16_t mask) = 0;
  virtual std::int32_t Poll() = 0;
  virtual std::int32_t ReadKey() = 0;
  virtual std::int32_t KeyWaiting() = 0;
  virtual std::int32_t Send(const std::uint8_t* text) = 0;
  virtual std::int32_t Flush() = 0;
  std::int32_t StartTimer(std::uint16_t units);
  // Text of the host's own (a host command's output, notices) straight to
  // the caller: not code page 437, so only line ends are translated.
  // False when the caller is gone.
  virtual bool WriteHostText(std::string_view text) = 0;
  // The run is over (called without the host lock): what is still on its
  // way to the caller goes out before the host says more or lets go.
  virtual void RunEnded() {}
  // The host hangs the caller up (a stop signal; any thread may call it):
  // the run goes down its disconnect path at its next service.
  virtual void HangUp() {}

 protected:
  friend class Host;
  // The caller is gone: the first time, the resume entry completes the
  // pending call. Returns the failure result for the service.
  std::int32_t Drop();

  Host& host_;
  LineSettings settings_;
  std::vector<std::uint8_t> area_;
  std::array<std::uint8_t, kUserRecordSize> user_{};
  std::uint8_t status_ = 0;
  bool dropped_ = false;
  std::uint32_t timer_deadline_ = 0;
  bool timer_set_ = false;
};

// A caller on file descriptors (terminal or pipes).
struct StreamOptions {
  int in_fd = 0;
  int out_fd = 1;
  bool translate = false;  // CP437 shown as UTF-8, CR as CR LF (terminals)
};

// The host commands (slot 94): runs command `number` for `line` with the
// option text. Returns 0 when done, 1 when no such command is offered, 2
// when it failed. Called without the host lock.
class HostCommandRunner {
 public:
  virtual ~HostCommandRunner() = default;
  virtual int RunCommand(Line& line, int number, std::string_view text) = 0;
};

class Host {
 public:
  explicit Host(NaloomHeader& header, Dos* module_dos, bool scripted);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Calls the initialise entry; false when the module refuses.
  bool Initialise();

  Line& AddStreamLine(LineSettings settings, StreamOptions io);
  // `transcript` receives the line's output bytes when the runs are over.
  Line& AddScriptLine(LineSettings settings, KeyScript script, std::string* transcript);

  // Runs every line's program on its own thread and waits for all.
  void RunAll();

  // Lines that come and go (stream lines only): the front end owns the
  // line and its thread, and runs its program there with RunLineNow. The
  // clock must be going (StartClock) while such lines run.
  void RunLineNow(Line& line);
  void StartClock();
  void StopClock();

  void set_commands(HostCommandRunner* commands) { commands_ = commands; }
  HostCommandRunner* commands() const { return commands_; }
  // Stream lines: gives the host lock to the lines waiting for it, if any,
  // and takes it back after them.
  void GiveWay(Line& line);

  NaloomHeader& header() { return header_; }
  std::uint32_t now() const { return ticks_; }

  // Used by the lines inside their services.
  void Unlock(Line& line);
  void Lock(Line& line);
  // Scripted lines: give the baton away until the clock reaches `wake`
  // (or right away for a poll); returns with the baton back.
  void Block(Line& line, std::uint32_t wake);
  void Yield(Line& line);
  bool scripted() const { return scripted_; }
  void SetTicks(std::uint32_t t);

 private:
  friend class Line;
  void RunLine(std::size_t index);
  void SwitchIn(Line& line);
  void SwitchOut(Line& line);
  std::size_t IndexOf(const Line& line) const;
  // Scripted scheduling, with mu_ held.
  void PassBaton(std::size_t from);

  NaloomHeader& header_;
  Dos* module_dos_;
  bool scripted_;
  std::vector<std::unique_ptr<Line>> lines_;
  std::mutex mu_;
  std::condition_variable cv_;
  volatile std::uint32_t ticks_ = 0;
  std::atomic<bool> ticking_{false};
  std::thread ticker_;

  // Scripted: who holds the baton, and what each line waits for.
  enum class State { kReady, kBlocked, kDone };
  struct Turn {
    State state = State::kReady;
    std::uint32_t wake = 0;
  };
  std::vector<Turn> turns_;
  std::size_t holder_ = 0;
  bool started_ = false;
  // Stream mode: the hand-off lock. `waiting_` holds the turn flags of the
  // queued lines, first in line first; a line's turn is granted by
  // setting its flag.
  struct Waiter {
    std::condition_variable cv;
    bool granted = false;
  };
  bool held_ = false;
  std::deque<Waiter*> waiting_;
  // The size of `waiting_`, read without mu_ by GiveWay: a poll with
  // nobody waiting costs one load.
  std::atomic<std::size_t> waiter_count_{0};
  std::chrono::steady_clock::time_point held_since_;
  HostCommandRunner* commands_ = nullptr;
};

// The DOS command tail for a program given by its Linux path: the program's
// DOS name on drive C: (mapped to its directory) and the rest of the
// arguments. `dos_name` is the program's name as the DOS gate shows it.
std::string CommandTail(const std::string& dos_name, const std::vector<std::string>& rest);

}  // namespace platform

#endif  // PLATFORM_HOST_HOST_H_
