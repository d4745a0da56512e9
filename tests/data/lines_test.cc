// Two lines of the host's scripted mode on one table: a record lock held by
// one line is seen by the other, WAIT4RLOCK waits until it is released, and
// the change the first line wrote is what the second line reads and adds to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A table of one record: NAME C(10) "first", N N(5) 0.
std::string OneRecordTable() {
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 2;
  h[4] = 1;
  const int header = 32 + 64 + 1, record = 16;
  h[8] = static_cast<char>(header);
  h[10] = static_cast<char>(record);
  auto field = [](const char* name, char type, int len) {
    std::string d(32, '\0');
    for (int i = 0; name[i] != 0; ++i) d[static_cast<std::size_t>(i)] = name[i];
    d[11] = type;
    d[16] = static_cast<char>(len);
    return d;
  };
  h += field("NAME", 'C', 10) + field("N", 'N', 5) + "\r";
  h += " first         0\x1A";
  return h;
}

TEST(DataLines, RecordLockSeenAndWaitedFor) {
  const fs::path dir =
      fs::temp_directory_path() / ("nalo_data_lines_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / "T.DBF", OneRecordTable());
  WriteFile(dir / "A.PRG",
            "USE T\r\n? RLOCK()\r\nWAIT \"\"\r\nREPLACE N WITH N + 1\r\nUNLOCK\r\n"
            "? \"a done\"\r\nWAIT \"\"\r\n");
  WriteFile(dir / "B.PRG",
            "USE T\r\n? RLOCK()\r\n? WAIT4RLOCK(0)\r\nREPLACE N WITH N + 10\r\n? N\r\n"
            "UNLOCK\r\nAPPEND BLANK\r\n? RECCOUNT()\r\n");
  // Line 1 holds the lock until its key at tick 5; line 2's key comes much
  // later, so only the unlock can end its wait.
  WriteFile(dir / "ka.txt", "wait 5\nkeys x\nwait 20\nkeys y\n");
  WriteFile(dir / "kb.txt", "wait 200\nkeys z\n");
  for (const char* p : {"A.PRG", "B.PRG"}) {
    const std::string cmd =
        std::string("cd ") + dir.string() + " && " + NALO_PATH + " " + p + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << p;
  }
  const std::string cmd = std::string("cd ") + dir.string() + " && " + NALOHOST_PATH +
                          " lines --drive C=" + dir.string() +
                          " '1:ka.txt:oa.bin:A /Q' '2:kb.txt:ob.bin:B /Q'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "oa.bin"), "\r.T.\r\ra done\r");
  EXPECT_EQ(ReadFile(dir / "ob.bin"), "\r.F.\r.T.\r        11\r         2");
  const std::string t = ReadFile(dir / "T.DBF");
  ASSERT_EQ(t.size(), 97u + 2 * 16 + 1);
  EXPECT_EQ(t.substr(97, 16), " first        11");
  EXPECT_EQ(static_cast<int>(t[4]), 2);
  fs::remove_all(dir);
}

}  // namespace
