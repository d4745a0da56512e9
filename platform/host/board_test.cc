// The pieces of the door and the telnet board: drop files, the users file
// and its hashes, the caller's character set and line ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/dos/memory_dos.h"
#include "platform/host/caller_line.h"
#include "platform/host/cp437.h"
#include "platform/host/drop_file.h"
#include "platform/host/host_commands.h"
#include "platform/host/host_config.h"
#include "platform/host/printer_dos.h"
#include "platform/host/telnet_connection.h"
#include "platform/host/telnet_server.h"
#include "platform/host/users_file.h"

namespace platform {
namespace {

std::string DoorSys(const std::string& graphics, const std::string& seconds) {
  std::string s =
      "COM0:\r\n38400\r\n8\r\n3\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nJOHN SMITH\r\n"
      "Springfield, IL\r\n555-1212\r\n555-1213\r\nSECRETPW\r\n110\r\n12\r\n"
      "01/01/26\r\n" +
      seconds + "\r\n25\r\n" + graphics + "\r\n23\r\n";
  for (int i = 22; i <= 35; ++i) s += "x\r\n";
  s += "Johnny\r\n";
  return s;
}

TEST(DropFile, TheThreeLayouts) {
  int node = 0;
  ASSERT_EQ(DropFileKindOf("/bbs/node3/door.sys", node), DropFileKind::kDoorSys);
  ASSERT_EQ(DropFileKindOf("DORINFO4.DEF", node), DropFileKind::kDorinfo);
  EXPECT_EQ(node, 4);
  ASSERT_EQ(DropFileKindOf("dorinfob.def", node), DropFileKind::kDorinfo);
  EXPECT_EQ(node, 11);
  ASSERT_EQ(DropFileKindOf("Door32.Sys", node), DropFileKind::kDoor32);
  EXPECT_FALSE(DropFileKindOf("DORINFO.DEF", node));
  EXPECT_FALSE(DropFileKindOf("CHAIN.TXT", node));

  auto d = ParseDropFile(DropFileKind::kDoorSys, DoorSys("GR", "1500"));
  ASSERT_TRUE(d.info) << d.error;
  EXPECT_EQ(d.info->name, "JOHN SMITH");
  EXPECT_EQ(d.info->alias, "Johnny");
  EXPECT_EQ(d.info->location, "Springfield, IL");
  EXPECT_EQ(d.info->security, 110);
  EXPECT_EQ(d.info->seconds_left, 1500);
  EXPECT_TRUE(d.info->ansi);
  EXPECT_EQ(d.info->screen_length, 23);
  EXPECT_EQ(d.info->node, 3);
  EXPECT_EQ(d.info->connection, DropConnection::kLocal);
  // No seconds: the minutes line; "NG": neither ANSI nor graphics.
  d = ParseDropFile(DropFileKind::kDoorSys, DoorSys("NG", "0"));
  ASSERT_TRUE(d.info);
  EXPECT_EQ(d.info->seconds_left, 25 * 60);
  EXPECT_FALSE(d.info->ansi);
  EXPECT_FALSE(d.info->graphics);

  d = ParseDropFile(DropFileKind::kDorinfo,
                    "MY BBS\nSYS\nOP\nCOM0\n38400 BAUD,N,8,1\n0\nJANE\nDOE\nShelbyville\n2\n"
                    "999\n45\n-1\n",
                    5);
  ASSERT_TRUE(d.info) << d.error;
  EXPECT_EQ(d.info->name, "JANE DOE");
  EXPECT_EQ(d.info->location, "Shelbyville");
  EXPECT_EQ(d.info->security, 255);  // more than a byte holds
  EXPECT_EQ(d.info->seconds_left, 45 * 60);
  EXPECT_FALSE(d.info->ansi);  // 2: Avatar, 8-bit without ANSI
  EXPECT_TRUE(d.info->graphics);
  EXPECT_EQ(d.info->node, 5);
  // A minutes count too large for any clock is a day, not an overflow.
  d = ParseDropFile(DropFileKind::kDorinfo,
                    "MY BBS\nSYS\nOP\nCOM0\n38400 BAUD,N,8,1\n0\nJANE\nDOE\nShelbyville\n2\n"
                    "999\n1111111111111111111\n-1\n",
                    5);
  ASSERT_TRUE(d.info) << d.error;
  EXPECT_EQ(d.info->seconds_left, 24 * 60 * 60);

  d = ParseDropFile(DropFileKind::kDoor32,
                    "2\r\n7\r\n0\r\nBBS 1.0\r\n12\r\n\r\nzorro\r\n30\r\n"
                    "60\r\n1\r\n9\r\n");
  ASSERT_TRUE(d.info) << d.error;
  EXPECT_EQ(d.info->connection, DropConnection::kTelnet);
  EXPECT_EQ(d.info->handle, 7);
  EXPECT_EQ(d.info->name, "zorro");  // no real name: the alias
  EXPECT_EQ(d.info->node, 9);
  EXPECT_TRUE(d.info->ansi);

  const struct {
    DropFileKind kind;
    const char* text;
    const char* error;
  } kBad[] = {
      {DropFileKind::kDoor32, "2\n\n0\nB\n1\nN\nA\n1\n1\n1\n1\n",
       "DOOR32.SYS line 2: the connection's handle missing"},
      {DropFileKind::kDoor32, "5\n1\n0\nB\n1\nN\nA\n1\n1\n1\n1\n",
       "DOOR32.SYS line 1: a connection type 0-2 missing"},
      {DropFileKind::kDoor32, "0\n0\n0\n", "DOOR32.SYS line 4: a field missing"},
      {DropFileKind::kDorinfo, "B\nS\nO\nCOM0\n9600\n0\nJ\nD\nL\n1\nhigh\n10\n",
       "DORINFO line 11: the security level missing"},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.text);
    const auto r = ParseDropFile(c.kind, c.text);
    EXPECT_FALSE(r.info);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(UsersFile, RoundTripAndRecords) {
  const std::string hash = HashPassword("open sesame", HashCost::kMinimum);
  ASSERT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(VerifyPassword(hash, "open sesame"));
  EXPECT_FALSE(VerifyPassword(hash, "open sesamE"));
  EXPECT_FALSE(VerifyPassword("!", "open sesame"));                  // a locked entry
  EXPECT_NE(HashPassword("open sesame", HashCost::kMinimum), hash);  // salted

  auto parsed = ParseUsersFile("# users\nalice:" + hash + ":42:1,2,3,4:3:132:25:Springfield:n\n");
  ASSERT_TRUE(parsed.file) << parsed.error;
  UserEntry* alice = parsed.file->Find("ALICE");
  ASSERT_NE(alice, nullptr);
  auto record = RecordOf(*alice);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "alice");
  EXPECT_EQ(record[58], 42);
  EXPECT_EQ(record[63], 132);
  EXPECT_EQ(record[169], 24);
  EXPECT_EQ(record[129], 4);
  // A run changed the privilege (the fields keep it) and poked a byte
  // beyond the fields (the whole record is kept).
  record[58] = 7;
  TakeRecord(*alice, record);
  EXPECT_EQ(alice->fields.privilege, 7);
  EXPECT_FALSE(alice->record);
  record[300] = 0xAB;
  TakeRecord(*alice, record);
  ASSERT_TRUE(alice->record);
  auto again = ParseUsersFile(FormatUsersFile(*parsed.file));
  ASSERT_TRUE(again.file) << again.error;
  EXPECT_EQ(RecordOf(again.file->users.front()), record);
  EXPECT_NE(FormatUsersFile(*again.file).find(hash), std::string::npos);

  // A run may store any bytes in the location and the notes (ULREPLACE
  // ULOCATION, ULPOKE), such as a caller's own text; the saved file must
  // still hold this one user, with its password, and no line a caller wrote.
  {
    auto file = ParseUsersFile("alice:" + hash + ":42:1,2,3,4:3:80:24:Springfield:n\n");
    ASSERT_TRUE(file.file) << file.error;
    UserEntry& a = file.file->users.front();
    auto r = RecordOf(a);
    const std::string location = "x:y\nbob:$argon2id$forged:255:0,0,0,0:3:80:24::";
    std::copy(location.begin(), location.end(), r.begin() + 6);
    r[6 + location.size()] = 0;
    const std::string notes = "a\rb:c";
    std::copy(notes.begin(), notes.end(), r.begin() + 170);
    TakeRecord(a, r);
    const std::string saved = FormatUsersFile(*file.file);
    auto back = ParseUsersFile(saved);
    ASSERT_TRUE(back.file) << back.error << "\n" << saved;
    ASSERT_EQ(back.file->users.size(), 1u) << saved;
    EXPECT_EQ(back.file->Find("bob"), nullptr);
    EXPECT_EQ(back.file->users.front().hash, hash);
    EXPECT_EQ(back.file->users.front().fields.privilege, 42);
    EXPECT_EQ(back.file->users.front().fields.location.substr(0, 4), "x y ");
    EXPECT_EQ(back.file->users.front().fields.notes, "a b c");
  }

  const struct {
    std::string text;
    std::string error;
  } kBad[] = {
      {"a:h:1:0,0,0,0:3:80\n", "line 1: 9 or 10 fields separated by \":\" expected"},
      {"a:h:300:0,0,0,0:3:80:24::\n",
       "line 1: privilege, terminal, width and length are numbers 0-255"},
      {"a:h:1:0,0,0:3:80:24::\n", "line 1: four authorization bytes A,B,C,D expected"},
      {"a:h:1:0,0,0,0:3:80:24::\n#\nA:h:1:0,0,0,0:3:80:24::\n",
       "line 3: the name A is given twice"},
      {"a:h:1:0,0,0,0:3:80:24:::12\n", "line 1: the record is 1024 hex digits"},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.text);
    const auto r = ParseUsersFile(c.text);
    EXPECT_FALSE(r.file);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_FALSE(StorableText("a:b"));
  EXPECT_FALSE(StorableText("a\nb"));
  EXPECT_TRUE(StorableText("Springfield, IL"));
}

TEST(Charset, KeysAndOutput) {
  // UTF-8 keys back to CP437; characters without a CP437 form and broken
  // sequences give nothing.
  Utf8KeyDecoder d;
  std::string keys;
  for (char c : std::string("a\xC3\xA9\xE2\x95\x94\xE2\x82\xAC\xC3\x28\xC0\xAFz")) {
    std::uint8_t k = 0;
    if (d.Feed(static_cast<std::uint8_t>(c), k)) keys.push_back(static_cast<char>(k));
  }
  EXPECT_EQ(keys, "a\x82\xC9(z");
  EXPECT_EQ(UnicodeToCp437(0x00A0), 0xFF);
  EXPECT_EQ(UnicodeToCp437(0x20AC), 0);

  CallerOptions raw;
  EXPECT_EQ(TerminalBytes("a\r\xC9\n", raw), "a\r\xC9\n");
  CallerOptions utf8;
  utf8.charset = Charset::kUtf8;
  utf8.line_ends = true;
  EXPECT_EQ(TerminalBytes("a\r\xC9\n", utf8), "a\r\n\u2554\r\n");
}

TEST(Board, ListenAddresses) {
  const struct {
    const char* text;
    bool ok;
    const char* address;
    int port;
  } kCases[] = {
      {"127.0.0.1:2323", true, "127.0.0.1", 2323},
      {"localhost:0", true, "127.0.0.1", 0},
      {"[::1]:23", true, "::1", 23},
      {"0.0.0.0:65535", true, "0.0.0.0", 65535},
      {"127.0.0.1", false, "", 0},
      {":23", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:2x", false, "", 0},
      {"[::1]23", false, "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string address;
    int port = -1;
    EXPECT_EQ(ParseListen(c.text, address, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(address, c.address);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(HostConfig, SettingsBecomeOptions) {
  const auto r = ConfigArguments(
      "# board\n\ndrive d = /srv/data\n  LINES=4  \ncall   minutes = 30\n"
      "printer LPT2 = command lpr -P office\ncommand 7 = /bin/echo %t\ncharset = cp437\r\n");
  ASSERT_TRUE(r.arguments) << r.error;
  const std::vector<std::string> want = {"--drive",        "d=/srv/data",
                                         "--lines",        "4",
                                         "--call-minutes", "30",
                                         "--printer",      "lpt2=command lpr -P office",
                                         "--command",      "7=/bin/echo %t",
                                         "--charset",      "cp437"};
  EXPECT_EQ(*r.arguments, want);
  const struct {
    const char* text;
    const char* error;
  } kBad[] = {
      {"lines 4\n", "line 1: KEY = VALUE expected"},
      {"#\nusers =\n", "line 2: no value for users"},
      {"drive CD = /x\n", "line 1: unknown setting \"drive cd\""},
      {"printers LPT1 = file x\n", "line 1: unknown setting \"printers lpt1\""},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.text);
    const auto bad = ConfigArguments(c.text);
    EXPECT_FALSE(bad.arguments);
    EXPECT_EQ(bad.error, c.error);
  }
}

TEST(HostCommands, WordsAndPrinterNames) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(SplitCommand("/bin/echo  \"two words\" %t"), (Words{"/bin/echo", "two words", "%t"}));
  EXPECT_EQ(SplitCommand("a \"\" b"), (Words{"a", "", "b"}));
  EXPECT_FALSE(SplitCommand("a \"open"));
  EXPECT_FALSE(SplitCommand("   "));
  HostCommandTable t;
  EXPECT_TRUE(t.Define(255, "/bin/true"));
  EXPECT_FALSE(t.Define(256, "/bin/true"));
  EXPECT_FALSE(t.Define(1, ""));

  const struct {
    const char* path;
    int port;
  } kNames[] = {{"LPT1", 1},  {"lpt4", 4},    {"C:\\DATA\\LPT2.TXT", 2},
                {"PRN", 1},   {"prn.dat", 1}, {"LPT5", 0},
                {"LPT", 0},   {"LPT12", 0},   {"C:\\LPT1\\X", 0},
                {"D:LPT3", 3}};
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PrinterPortOf(c.path), c.port);
  }
  auto f = ParsePrinterTarget("file /var/spool/lpt1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, PrinterTarget::Kind::kFile);
  EXPECT_EQ(f->path, "/var/spool/lpt1");
  auto c = ParsePrinterTarget("command lpr -P \"front desk\"");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->argv, (Words{"lpr", "-P", "front desk"}));
  EXPECT_FALSE(ParsePrinterTarget("file"));
  EXPECT_FALSE(ParsePrinterTarget("socket 9100"));
}

TEST(PrinterDos, JobsAndTheWrappedGate) {
  MemoryDos inner;
  std::array<PrinterTarget, kPrinterPorts> targets{};
  const std::string path = ::testing::TempDir() + "/nalo_lpt1_" + std::to_string(getpid());
  std::remove(path.c_str());
  targets[0] = *ParsePrinterTarget("file " + path);
  PrinterDos dos(inner, targets);
  EXPECT_TRUE(dos.exists(1));
  EXPECT_FALSE(dos.exists(2));
  EXPECT_EQ(dos.Open("LPT2", Access::kWrite).error(), DosError::kFileNotFound);
  auto h = dos.Create("LPT1");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, kFirstPrinterHandle);
  EXPECT_EQ(dos.Open("PRN", Access::kWrite).error(), DosError::kAccessDenied);  // one job
  const std::string text = "page\x0C";
  auto w = dos.Write(*h, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(*w, text.size());
  std::array<std::uint8_t, 4> buf{};
  EXPECT_EQ(*dos.Read(*h, buf), 0u);
  EXPECT_EQ(dos.Close(*h), DosError::kOk);
  // Ordinary files go to the wrapped gate.
  auto f = dos.Create("C:\\NOTES.TXT");
  ASSERT_TRUE(f.ok());
  EXPECT_LT(*f, kFirstPrinterHandle);
  EXPECT_EQ(dos.Close(*f), DosError::kOk);
  EXPECT_TRUE(inner.GetAttributes("C:\\NOTES.TXT").ok());
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), text);
  std::remove(path.c_str());
}

// A print command that fails has lost its job without the program knowing
// (its writes went into the command's input): the host names it on the
// standard error when it collects the command, at the next job or at the
// end. One that ends well says nothing.
TEST(PrinterDos, AFailedPrintCommandIsNamed) {
  std::array<PrinterTarget, kPrinterPorts> targets{};
  targets[1] = *ParsePrinterTarget("command false");
  targets[2] = *ParsePrinterTarget("command true");
  targets[3] = *ParsePrinterTarget("command /no/such/printer/command");
  const struct {
    const char* port;
    const char* want;
  } kCases[] = {
      {"LPT2", "nalohost: LPT2: the print command ended with code 1"},
      {"LPT3", ""},
      {"LPT4", "nalohost: LPT4: the print command ended with code 127"},  // not to be found
  };
  for (const auto& [port, want] : kCases) {
    SCOPED_TRACE(port);
    ::testing::internal::CaptureStderr();
    {
      MemoryDos inner;
      PrinterDos dos(inner, targets);
      auto h = dos.Create(port);
      ASSERT_TRUE(h.ok());
      EXPECT_EQ(dos.Close(*h), DosError::kOk);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (*want == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, std::string(want) + "; the job may not have been printed\n");
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

std::string ReadSome(int fd) {
  char buf[256];
  const ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(TelnetConnection, NegotiationWindowSizeAndData) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  {
    TelnetConnection board(sv[0], true, true);
    // The board asks: WILL ECHO, WILL SGA, WILL BINARY, DO BINARY, DO SGA, DO NAWS.
    EXPECT_EQ(ReadSome(sv[1]),
              std::string(
                  "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x03\xFF\xFD\x1F", 18));
    // A refusal of the window size ends the wait at once.
    ASSERT_EQ(write(sv[1], "\xFF\xFC\x1F", 3), 3);
    const auto start = std::chrono::steady_clock::now();
    board.AwaitWindowSize(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(board.width(), 0);
    // Keys typed meanwhile are kept; 0xFF comes doubled and leaves single.
    const std::string later(
        "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x64\x00\x28\xFF\xF0"
        "ab\xFF\xFF"
        "c",
        17);
    ASSERT_EQ(write(sv[1], later.data(), later.size()), static_cast<ssize_t>(later.size()));
    std::string keys;
    while (keys.size() < 3 && board.Receive(1000, keys, -1)) {
    }
    EXPECT_EQ(keys,
              "ab\xFF"
              "c");
    EXPECT_EQ(board.width(), 100);
    EXPECT_EQ(board.height(), 40);
    // (The client's later WILL was answered with DO, as the protocol has it.)
    ASSERT_TRUE(board.SendBytes("x\xFFy"));
    EXPECT_EQ(ReadSome(sv[1]),
              "\xFF\xFD\x1F"
              "x\xFF\xFFy");
  }
  // A caller who floods keys while the board waits for the window size:
  // what is kept for the program is bounded like any keys typed ahead; the
  // rest stays in the socket.
  {
    int fl[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fl), 0);
    TelnetConnection flooded(fl[0], true, true);
    (void)ReadSome(fl[1]);  // the board's requests
    std::thread writer([fd = fl[1]] {
      const std::string block(65536, 'k');
      for (int i = 0; i < 64; ++i) {  // 4 MiB
        if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) <= 0) break;
      }
    });
    flooded.AwaitWindowSize(1500);
    std::string keys;
    ASSERT_TRUE(flooded.Receive(0, keys, -1));
    EXPECT_GE(keys.size(), kMaxTypedAhead);
    EXPECT_LE(keys.size(), kMaxTypedAhead + 4096);
    shutdown(fl[0], SHUT_RDWR);
    writer.join();
    close(fl[1]);
  }
  // A peer that floods requests and never lets the answers go out is taken
  // for gone before the answers owed pile up.
  {
    int fl[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fl), 0);
    TelnetConnection flooded(fl[0], false, true);
    std::string flood;
    for (int i = 0; i < 1000; ++i) flood += "\xFF\xFD\x63";  // DO an option not offered
    bool open = true;
    std::string keys;
    for (int round = 0; round < 100 && open; ++round) {
      ASSERT_EQ(write(fl[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
      while (open) {
        pollfd p{fl[0], POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        open = flooded.Receive(0, keys, -1);
      }
    }
    EXPECT_FALSE(open);  // 300,000 bytes asked: more than the 64 KiB owed allowed
    EXPECT_EQ(keys, "");
    close(fl[1]);
  }
  // The board closed its end; a caller's hang-up is the end of Receive.
  EXPECT_EQ(ReadSome(sv[1]), "");
  close(sv[1]);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  TelnetConnection door(sv[0], false, true);
  close(sv[1]);
  std::string none;
  EXPECT_FALSE(door.Receive(1000, none, -1));
}

}  // namespace
}  // namespace platform
