// The in-memory screen for tests: the cell grid, keys from a script, beeps
// recorded, monochrome as set. When the script is used up, ReadKey answers
// key::kNone, so a screen loop under test always ends.
#ifndef PLATFORM_TUI_MEMORY_SCREEN_H_
#define PLATFORM_TUI_MEMORY_SCREEN_H_

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/tui/cell_screen.h"

namespace platform::tui {

class MemoryScreen : public CellScreen {
 public:
  explicit MemoryScreen(bool monochrome = false) : monochrome_(monochrome) {}

  // Queues a normal key byte or an extended key (0, then the scan code).
  void Key(int byte) { keys_.push_back(byte); }
  void Extended(int scan) {
    keys_.push_back(key::kExtended);
    keys_.push_back(scan);
  }
  // Runs `probe` when the script reaches this point, that is just before
  // the next key is read: the screen then shows what the user would see.
  void Probe(std::function<void(const MemoryScreen&)> probe) {
    probes_.emplace_back(keys_taken_ + keys_.size(), std::move(probe));
  }

  bool IsMonochrome() const override { return monochrome_; }
  int ReadKey() override;
  void Beep(int hertz, int milliseconds) override { beeps_.emplace_back(hertz, milliseconds); }
  void Flush() override {}

  const std::vector<std::pair<int, int>>& beeps() const { return beeps_; }
  int keys_read() const { return keys_read_; }
  std::size_t probes_run() const { return probes_run_; }

 private:
  bool monochrome_;
  std::deque<int> keys_;
  std::size_t keys_taken_ = 0;  // keys taken from the front so far
  std::deque<std::pair<std::size_t, std::function<void(const MemoryScreen&)>>> probes_;
  std::vector<std::pair<int, int>> beeps_;
  int keys_read_ = 0;
  std::size_t probes_run_ = 0;
};

}  // namespace platform::tui

#endif  // PLATFORM_TUI_MEMORY_SCREEN_H_
