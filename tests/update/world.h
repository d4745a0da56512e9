// The shared fixture of the end-to-end tests: a small installation on an
// in-memory DOS. The current directory C:\SKAV holds UPDATE.BIN; the
// programs live in C:\SKAV\PROGS (reached through SKAVPATH):
//   BBS.EXE   200 bytes: mod 1 (already installed), mod 2, option 1, mod 3
//   MAIL.OVL  120 bytes, read-only: mod 1
// and the modification file also has records for a program that is not
// installed and for another size of BBS.EXE.
#ifndef TESTS_UPDATE_WORLD_H_
#define TESTS_UPDATE_WORLD_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/tui/memory_screen.h"
#include "update/app.h"
#include "update/test_dos.h"
#include "update/test_mod_file.h"

namespace update_tests {

inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t mul) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * mul);
  return b;
}

inline std::vector<update::TestRecord> WorldRecords() {
  auto bbs = Pattern(200, 3);
  auto mail = Pattern(120, 5);
  auto pair = [](const std::vector<std::uint8_t>& b, std::uint32_t at, std::uint8_t nv) {
    return std::pair<std::uint8_t, std::uint8_t>(b[at], nv);
  };
  return {
      // mod 1 of BBS.EXE: its new bytes are in place already (see MakeWorld).
      {"BBS.EXE",
       false,
       200,
       "Corrects the caller count\rshown at log-off.\r",
       {{10, {pair(bbs, 10, 0x11), pair(bbs, 11, 0x12)}}}},
      {"BBS.EXE", false, 200, "Mail waiting flag\r", {{40, {pair(bbs, 40, 0x41)}}}},
      {"OLD.EXE", false, 50, "For a program not installed\r", {{1, {{1, 2}}}}},
      {"BBS.EXE",
       true,
       200,
       "Shows the time left\ron every prompt.\r",
       {{100, {pair(bbs, 100, 0xA0)}}}},
      {"BBS.EXE", false, 150, "For another version of BBS.EXE\r", {{1, {{1, 2}}}}},
      {"BBS.EXE",
       false,
       200,
       "Two chunks\rin one mod\rthird line",
       {{150, {pair(bbs, 150, 0xB0), pair(bbs, 151, 0xB1)}}, {199, {pair(bbs, 199, 0xB2)}}}},
      {"MAIL.OVL", false, 120, "Longer subject lines\r", {{60, {pair(mail, 60, 0x61)}}}},
  };
}

struct World {
  World() {
    dos.current_directory = "SKAV";
    dos.env["PATH"] = "C:\\DOS;C:\\UTIL";
    dos.env["SKAVPATH"] = "c:\\skav\\progs";
    bbs = Pattern(200, 3);
    bbs[10] = 0x11;
    bbs[11] = 0x12;
    mail = Pattern(120, 5);
    dos.Put("C:\\SKAV\\PROGS\\BBS.EXE", bbs);
    dos.Put("C:\\SKAV\\PROGS\\MAIL.OVL", mail,
            platform::attr::kReadOnly | platform::attr::kArchive);
    dos.Put("C:\\SKAV\\UPDATE.BIN", update::BuildModFile(WorldRecords(), 11, 4, 94));
  }

  // Runs the utility with these arguments; the console text is kept.
  int Run(std::vector<std::string> args) {
    console.Clear();
    update::Environment env{
        dos, console, "C:\\BIN\\", [this] { return remote; },
        [this] { return std::unique_ptr<platform::tui::Screen>(new ForwardingScreen(screen)); }};
    return update::RunUpdate(args, env);
  }

  // Hands the test's screen to the utility without giving it away.
  class ForwardingScreen : public platform::tui::Screen {
   public:
    explicit ForwardingScreen(platform::tui::Screen& s) : s_(s) {}
    void Fill(int r, int c, int h, int w, std::uint8_t ch, std::uint8_t a) override {
      s_.Fill(r, c, h, w, ch, a);
    }
    void Write(int r, int c, std::string_view t, std::uint8_t a) override { s_.Write(r, c, t, a); }
    void SetAttribute(int r, int c, int h, int w, std::uint8_t a) override {
      s_.SetAttribute(r, c, h, w, a);
    }
    void OpenWindow(int r, int c, int h, int w, std::uint8_t a, std::uint8_t b,
                    platform::tui::Frame f) override {
      s_.OpenWindow(r, c, h, w, a, b, f);
    }
    void CloseWindow() override { s_.CloseWindow(); }
    platform::tui::SavedRect Save(int r, int c, int h, int w) const override {
      return s_.Save(r, c, h, w);
    }
    void Restore(const platform::tui::SavedRect& rect) override { s_.Restore(rect); }
    void HideCursor() override { s_.HideCursor(); }
    void RestoreCursor() override { s_.RestoreCursor(); }
    bool IsMonochrome() const override { return s_.IsMonochrome(); }
    int ReadKey() override { return s_.ReadKey(); }
    void Beep(int h, int ms) override { s_.Beep(h, ms); }
    void Flush() override { s_.Flush(); }

   private:
    platform::tui::Screen& s_;
  };

  update::TestDos dos;
  update::StringConsole console;
  platform::tui::MemoryScreen screen;
  bool remote = false;
  std::vector<std::uint8_t> bbs, mail;  // the programs as installed
};

}  // namespace update_tests

#endif  // TESTS_UPDATE_WORLD_H_
