// A host for unit tests of the module: one header whose services write the
// output to a string and take keys from a string, a MemoryDos as the DOS
// gate, and a data area. The caller "drops" when it asks for a key after the
// script's keys are used up and `drop_at_end` is set.
#ifndef RUNTIME_CORE_TEST_HOST_H_
#define RUNTIME_CORE_TEST_HOST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/lifecycle.h"
#include "runtime/core/naloom.h"
#include "runtime/core/shared_tables.h"

namespace runtime::testing {

class TestHost {
 public:
  TestHost() {
    InitDispatch(dispatch);
    RegisterCoreVerbs(dispatch);
    header.data_paragraphs = static_cast<std::uint16_t>(RunAreaSize() / 16);
    header.wait_for_events = [](std::uint8_t, std::uint16_t) -> std::int32_t {
      return current->WaitEvents();
    };
    header.poll = [](std::uint8_t) -> std::int32_t {
      ++current->polls;
      return current->MaybeDrop();
    };
    header.read_key = [](std::uint8_t) -> std::int32_t { return current->ReadKey(); };
    header.key_waiting = [](std::uint8_t) -> std::int32_t {
      return current->polls >= current->keys_from_poll && current->key_at < current->keys.size()
                 ? 1
                 : 0;
    };
    header.send_text = [](std::uint8_t, const std::uint8_t* t) -> std::int32_t {
      while (*t != NALOOM_TEXT_END) current->output.push_back(static_cast<char>(*t++));
      return 0;
    };
    header.flush_output = [](std::uint8_t) -> std::int32_t { return 0; };
    header.user_record = user.data();
    header.dos = &dos;
    header.line = 1;
    header.ticks = &ticks;
    module.header = &header;
    module.shared = &shared;
    module.dispatch = &dispatch;
    area.resize(RunAreaSize());
    current = this;
  }
  ~TestHost() { current = nullptr; }

  void Initialise() {
    std::uint32_t resident = 0;
    (void)InitialiseModule(module, 0xFFFFFFFF, &resident);
  }

  // Puts a program file on C: and runs the tail; returns the output.
  std::string Run(const std::string& tail) {
    if (!shared.initialised) Initialise();
    output.clear();
    header.status = 0;
    current = this;
    RunProgram(module, 3, tail, area.data(), area.size());
    return output;
  }
  runtime::Run& run() { return *reinterpret_cast<runtime::Run*>(area.data()); }

  void PutFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    dos.PutHostFile('C', name, std::string(bytes.begin(), bytes.end()));
  }

  platform::MemoryDos dos;
  SharedTables shared;
  Dispatch dispatch;
  NaloomHeader header{};
  Module module;
  std::vector<std::uint8_t> area;
  std::array<std::uint8_t, NALOOM_USER_RECORD_SIZE> user{};
  volatile std::uint32_t ticks = 0;
  std::string output;
  std::string keys;
  std::size_t key_at = 0;
  int keys_from_poll = 0;     // keys show as waiting only from this poll on
  bool drop_at_end = false;   // asking for a key past the script drops the caller
  int drop_after_polls = -1;  // the caller drops at this poll
  int polls = 0;
  bool dropped = false;

 private:
  std::int32_t Drop() {
    if (!dropped) {
      dropped = true;
      (void)ResumeProgram(area.data());
    }
    return -1;
  }
  std::int32_t MaybeDrop() {
    if (drop_after_polls >= 0 && polls >= drop_after_polls) return Drop();
    return 0;
  }
  std::int32_t WaitEvents() {
    if (key_at >= keys.size() && drop_at_end) return Drop();
    return 0;
  }
  std::int32_t ReadKey() {
    if (key_at < keys.size()) return static_cast<std::uint8_t>(keys[key_at++]);
    if (drop_at_end) return Drop();
    return -1;
  }
  static inline TestHost* current = nullptr;
};

}  // namespace runtime::testing

#endif  // RUNTIME_CORE_TEST_HOST_H_
