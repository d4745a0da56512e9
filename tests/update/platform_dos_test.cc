// The utility on the project's own in-memory DOS (the same core as the
// Linux one) and with its fault injection: the golden runs of the fake DOS
// must come out the same, and a short write on a full disk must leave the
// program as it was.
#include <gtest/gtest.h>

#include "platform/dos/faulty_dos.h"
#include "platform/dos/memory_dos.h"
#include "tests/update/golden.h"
#include "tests/update/world.h"
#include "update/batch.h"

namespace update_tests {
namespace {

std::string AsText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The World's installation on a MemoryDos.
struct DosWorld {
  DosWorld() : dos(Options()), faulty(dos) {
    dos.SetClock({2026, 12, 22, 2, 14, 5, 9, 0});
    World w;
    for (const auto& [path, file] : w.dos.files) {
      std::string host = path.substr(3);  // "C:\"
      for (char& c : host) {
        if (c == '\\') c = '/';
      }
      dos.PutHostFile('C', host, AsText(file.data));
      EXPECT_EQ(dos.SetAttributes(path, file.attributes), platform::DosError::kOk) << path;
    }
    EXPECT_EQ(dos.ChangeDirectory("\\SKAV"), platform::DosError::kOk);
  }
  static platform::MemoryDosOptions Options() {
    platform::MemoryDosOptions o;
    o.environment = {"PATH=C:\\DOS;C:\\UTIL", "SKAVPATH=c:\\skav\\progs"};
    return o;
  }
  int Run(std::vector<std::string> args) {
    console.Clear();
    update::Environment env{
        faulty, console, "C:\\BIN\\", [] { return false; },
        [] { return std::unique_ptr<platform::tui::Screen>(new platform::tui::MemoryScreen()); }};
    return update::RunUpdate(args, env);
  }
  std::string File(std::string_view host) { return dos.HostFile('C', host).value_or("<none>"); }

  platform::MemoryDos dos;
  platform::FaultyDos faulty;
  update::StringConsole console;
};

TEST(OnMemoryDos, GoldenRunsComeOutTheSame) {
  DosWorld d;
  EXPECT_EQ(d.Run({"ALL", "REP.TXT"}), 0);
  ExpectGolden("all_twice", "console1.txt", d.console.text());
  auto attributes = d.dos.GetAttributes("C:\\SKAV\\PROGS\\MAIL.OVL");
  ASSERT_TRUE(attributes.ok());
  EXPECT_EQ(*attributes & platform::attr::kReadOnly, platform::attr::kReadOnly);
  World w;
  auto bbs = w.bbs;
  bbs[40] = 0x41;
  bbs[150] = 0xB0;
  bbs[151] = 0xB1;
  bbs[199] = 0xB2;
  EXPECT_EQ(d.File("SKAV/PROGS/BBS.EXE"), AsText(bbs));

  d.dos.SetClock({2026, 12, 22, 2, 14, 6, 0, 0});
  EXPECT_EQ(d.Run({"ALL", "REP.TXT"}), 0);
  ExpectGolden("all_twice", "console2.txt", d.console.text());
  ExpectGolden("all_twice", "REP.TXT", d.File("SKAV/REP.TXT"));

  d.dos.SetClock({2026, 12, 22, 2, 14, 5, 0, 0});
  EXPECT_EQ(d.Run({"STATUS", "STAT.TXT"}), 0);
  std::string status = d.File("SKAV/STAT.TXT");
  auto count = [&](std::string_view what) {
    int n = 0;
    for (auto at = status.find(what); at != std::string::npos; at = status.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("  # of MODS not installed: 0\r\n"), 2);
  EXPECT_EQ(count("        YES\r\n"), 4);        // every mod
  EXPECT_EQ(count("        NO    <--\r\n"), 1);  // the option
}

TEST(OnMemoryDos, ShortWriteOnAFullDiskPutsTheProgramBack) {
  DosWorld d;
  std::string before = d.File("SKAV/PROGS/BBS.EXE");
  // Mod 3 of BBS.EXE has two chunks: its second write comes up short.
  d.faulty.Add({platform::DosOp::kWrite, platform::DosError::kOk, 3, "C:\\SKAV\\PROGS\\BBS.EXE",
                std::size_t{0}});
  EXPECT_EQ(d.Run({"ALL"}), update::kExitPatchFailed);
  EXPECT_NE(d.console.text().find("Applying Field Modification 3 to program BBS.EXE ...\n"
                                  "  Write Error!\n"),
            std::string::npos)
      << d.console.text();
  std::string after = d.File("SKAV/PROGS/BBS.EXE");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(static_cast<std::uint8_t>(after[40]), 0x41);  // mod 2 went in
  EXPECT_EQ(after.substr(150), before.substr(150));       // mod 3 left nothing behind
  // Run again without the fault: only mod 3 is left to do.
  EXPECT_EQ(d.Run({"ALL"}), 0);
  EXPECT_NE(d.console.text().find("Field Modification 2 has already been installed"),
            std::string::npos);
  EXPECT_EQ(static_cast<std::uint8_t>(d.File("SKAV/PROGS/BBS.EXE")[199]), 0xB2);
}

}  // namespace
}  // namespace update_tests
