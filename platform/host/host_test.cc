/*
 * Checks exact bytes, ticks and error texts of the host's small converters: CP437 output, key
 * scripts, the user record and the command tail. Each test stands alone and shares no state.
 */
#include "platform/host/host.h"

#include <gtest/gtest.h>

#include "platform/host/cp437.h"
#include "platform/host/key_script.h"
#include "platform/host/user_record.h"

namespace platform {
namespace {

TEST(Cp437, ShowsAsUtf8) {
  std::string out;
  // CR and ESC must come through unchanged, or terminal sequences would break.
  AppendCp437AsUtf8(std::string("A\r\x1b[") + "\xC9\xCD\xBB\xB3\x80\xE1\xFB\xFF", out);
  EXPECT_EQ(out, "A\r\x1b[\u2554\u2550\u2557\u2502\u00C7\u00DF\u221A\u00A0");
  EXPECT_EQ(Cp437ToUnicode(0x7F), 0x7Fu);
  EXPECT_EQ(Cp437ToUnicode(0xDA), 0x250Cu);
}

TEST(KeyScript, ItemsAndTimes) {
  // Three keys fall at tick 0 and three at 5; the drop comes at 5 + 2 = 7. The real CR before the
  // third newline is a line end, not a key.
  auto r = ParseKeyScript("# a caller\nkeys ab\\r\n\nwait 5\nkeys \\e\\x41\\\\\r\nwait 2\ndrop\n");
  ASSERT_TRUE(r.script) << r.error;
  const auto& k = r.script->keys;
  ASSERT_EQ(k.size(), 6u);
  EXPECT_EQ(k[0].key, 'a');
  EXPECT_EQ(k[0].at, 0u);
  EXPECT_EQ(k[2].key, '\r');
  EXPECT_EQ(k[3].key, 0x1B);
  EXPECT_EQ(k[3].at, 5u);
  EXPECT_EQ(k[4].key, 'A');
  EXPECT_EQ(k[5].key, '\\');
  EXPECT_EQ(r.script->drop_at, 7u);
  const char* kBad[] = {"keys \\q", "keys \\x4", "wait x", "wait", "type x", "drop\nkeys a"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseKeyScript(bad).script);
  }
  EXPECT_EQ(ParseKeyScript("wait 1\nfoo").error, "line 2: unknown item (keys, wait, drop)");
}

TEST(UserRecord, Layout) {
  UserFields f;
  f.name = "JOHN DOE";
  f.location = "SPRINGFIELD";
  f.privilege = 20;
  f.flags = {1, 2, 3, 4};
  f.terminal = 2;
  f.width = 132;
  f.length = 25;
  f.notes = "likes tables";
  const auto r = MakeUserRecord(f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data())), "JOHN DOE");
  // Location starts right after the name's zero: 8 characters + 1 = offset 9.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 9)), "SPRINGFIELD");
  EXPECT_EQ(r[58], 20);
  EXPECT_EQ(r[59], 1);
  EXPECT_EQ(r[60], 2);
  EXPECT_EQ(r[128], 3);
  EXPECT_EQ(r[129], 4);
  EXPECT_EQ(r[62], 2);
  EXPECT_EQ(r[63], 132);
  // The length is stored less one, but 0 stays 0, as checked at the end.
  EXPECT_EQ(r[169], 24);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 170)), "likes tables");
  // Name and location share the first 50 bytes, each with its zero.
  f.name = std::string(60, 'N');
  f.location = "X";
  f.notes = std::string(100, 'z');
  const auto cut = MakeUserRecord(f);
  // 48 characters and a zero fill bytes 0 to 48, leaving byte 49 for an empty location, so "X" is
  // lost.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.data())).size(), 48u);
  EXPECT_EQ(cut[49], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.data() + 170)).size(), 63u);
  f.length = 0;
  EXPECT_EQ(MakeUserRecord(f)[169], 0);
}

TEST(CommandTail, JoinsTheProgramAndTheRest) {
  // No arguments, no trailing blank.
  EXPECT_EQ(CommandTail("HELLO.NAX", {}), "HELLO.NAX");
  EXPECT_EQ(CommandTail("HELLO.NAX", {"a", "/Q", "&&", "x"}), "HELLO.NAX a /Q && x");
}

}  // namespace
}  // namespace platform
