// The pieces of the door and the telnet board: drop files, the users file
// and its hashes, the caller's character set and line ends.
#include <gtest/gtest.h>

#include "platform/host/caller_line.h"
#include "platform/host/cp437.h"
#include "platform/host/drop_file.h"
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
  for (unsigned char b : std::string("a\xC3\xA9\xE2\x95\x94\xE2\x82\xAC\xC3\x28\xC0\xAFz")) {
    std::uint8_t k = 0;
    if (d.Feed(b, k)) keys.push_back(static_cast<char>(k));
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
