// The caller's user record through ULPEEK, ULPOKE, ULREPLACE and the U
// functions (status bit 0 marks a change), program-state functions, and
// macros: "&name", "&name." in texts and macro texts compiled at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/eval/eval_harness.h"

namespace eval_test {
namespace {

// Fills the host's record with known bytes, so that each expected text below follows from an
// offset here. The fill with 0 comes first because the later copies set no zero after their text,
// and whatever is not set must read as empty: UAUTH(2) gives eight dots.
void SetUser(Harness& h) {
  auto& u = h.host().user;
  u.fill(0);
  // Name and location lie back to back with one zero between them: 8 + 1 + 11 = 20 bytes. The
  // count is explicit because a string copy would stop at that inner zero.
  std::memcpy(u.data(), "JOHN DOE\0Springfield", 20);
  u[58] = 30;    // privilege
  u[59] = 0x81;  // authorization flags 1
  u[62] = 0x02;  // ANSI
  u[63] = 80;    // width
  u[169] = 23;   // length - 1
  std::memcpy(u.data() + 170, "notes here", 10);
  // Unequal bytes, so that the byte order shows: type 2 reads low byte first, 0x1234 = 4660, type
  // 3 high byte first, 0x3412 = 13330, and type 1 the single byte 0x34 = 52.
  u[300] = 0x34;
  u[301] = 0x12;
  u[310] = 6;  // a date: 06/15/90
  u[311] = 15;
  u[312] = 90;
}

TEST(UserRecord, Reads) {
  Harness h;
  SetUser(h);
  // The last ULPEEK asks for 5 characters at offset 510 and gets 2, since a text read is cut at
  // offset 511, the end of the record.
  const Outcome o = h.Run(
      "? UNAME(), ULOCATION(), UNOTES()\n? UPRIV(), UWIDTH(), UMORE()\n? UANSI(), UIBMG(), "
      "UAUTH(1), UAUTH(2)\n? ULPEEK(300, 2), ULPEEK(300, 3), ULPEEK(300, 1)\n"
      "? ULPEEK(59, 5), ULPEEK(0, 6, 4), ULPEEK(310, 7)\n? LEN(ULPEEK(510, 6, 5))\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\rJOHN DOE Springfield notes here"
            "\r        30         80         24"
            "\r.T. .F. X......X ........"
            "\r      4660      13330         52"
            "\rX......X JOHN 06/15/90"
            "\r         2");
  // Reading alone must leave the change mark clear.
  EXPECT_EQ(h.host().header.status & NALOOM_STATUS_USER_CHANGED, 0);
  // An authorization number, an offset and a type code, each outside its range, share the code
  // 1085.
  EXPECT_EQ(h.Run("? UAUTH(5)\n").code, 1085);
  EXPECT_EQ(h.Run("? ULPEEK(512, 1)\n").code, 1085);
  EXPECT_EQ(h.Run("? ULPEEK(0, 8)\n").code, 1085);
}

TEST(UserRecord, Writes) {
  Harness h;
  SetUser(h);
  // A poke that does not fit returns .F. and the run goes on: 256 is too big for one byte, and a
  // word at 511 would need offset 512.
  Outcome o = h.Run(
      "? ULPOKE(400, 2, 513), ULPOKE(400, 1, 256), ULPOKE(511, 2, 1)\n"
      "? ULPOKE(402, 5, \"X.X\"), ULPOKE(404, 7, CTOD(\"01/02/91\"))\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\r.T. .F. .F.\r.T. .T.");
  const auto& u = h.host().user;
  // 513 is 0x0201, stored low byte first as 1, 2. The refused poke of 256 to the same offset left
  // both bytes alone.
  EXPECT_EQ(u[400], 1);
  EXPECT_EQ(u[401], 2);
  // The first character is the top bit: X.X sets bits 7 and 5, 0x80 + 0x20 = 0xA0.
  EXPECT_EQ(u[402], 0xA0);
  EXPECT_EQ(u[404], 1);
  EXPECT_EQ(u[405], 2);
  EXPECT_EQ(u[406], 91);
  EXPECT_NE(h.host().header.status & NALOOM_STATUS_USER_CHANGED, 0);

  // Starts again from the known record. The location begins right after the name's zero, so a
  // shorter name must still leave Springfield readable, and a new location must leave Bob.
  SetUser(h);
  o = h.Run(
      "? ULREPLACE(UNAME, \"Bob\"), UNAME(), ULOCATION()\n"
      "? ULREPLACE(ULOCATION, \"Here\"), UNAME(), ULOCATION()\n"
      "? ULREPLACE(UPRIV, 99), UPRIV(), ULREPLACE(UAUTH, 2, \"XX\"), UAUTH(2)\n"
      "? ULREPLACE(UANSI, .F.), UANSI(), ULREPLACE(UMORE, 0), UMORE()\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r.T. Bob Springfield\r.T. Bob Here\r.T.         99 .T. XX......"
            "\r.T. .F. .T.          0");
  EXPECT_NE(h.host().header.status & NALOOM_STATUS_USER_CHANGED, 0);
  // Unlike ULPOKE, which answers .F., ULREPLACE ends the run when a value is out of range.
  EXPECT_EQ(h.Run("? ULREPLACE(UPRIV, 256)\n").code, 1085);
  EXPECT_EQ(h.Run("? ULREPLACE(UWIDTH, 0)\n").code, 1085);
  EXPECT_EQ(h.Run("? ULREPLACE(UPRIV, \"a\")\n").code, 1074);
  EXPECT_EQ(h.Run("? ULREPLACE(UNOPE, 1)\n").code, 1083);
}

TEST(ProgramState, ProcnameErrorMessage) {
  Harness h;
  // 32 bytes make one whole entry header, but its name is lower-case and has no zero, so RESTORE
  // FROM raises 55 and the handler runs.
  h.host().dos.PutHostFile('C', "BAD.MEM", std::string(32, 'a'));
  const Outcome o = h.Run(
      "? PROCNAME(), PROCLINE()\nDO sub\nON ERROR DO handler\nRESTORE FROM bad\n? ERROR()\nRETURN\n"
      "PROCEDURE sub\n? PROCNAME()\nRETURN\nPROCEDURE handler\n? PROCNAME(), ERROR()\nRETURN\n");
  ASSERT_EQ(o.code, 0) << o.out;
  // The last value shows that ERROR() keeps 55 after the handler has returned.
  EXPECT_EQ(o.out, "\r(main)          1\rSUB\rHANDLER         55\r        55");
}

std::string g_command;
// Stands in for the host's command service. The text comes with a length, so the string is built
// from both and needs no closing zero.
std::int32_t RecordCommand(std::uint8_t, std::uint16_t command, const std::uint8_t* text,
                           std::uint16_t length) {
  g_command =
      std::to_string(command) + ":" + std::string(reinterpret_cast<const char*>(text), length);
  return command == 9 ? -1 : 0;  // failure value 1: the host refused
}

TEST(HostCommand, Doskav) {
  // The steps build on each other: what is set in the host's header stays for the later runs, so
  // the timer option is still on when the service is added.
  Harness h;
  EXPECT_EQ(h.Run("DOSKAV TYPE 5 OPTDATA \"abc\"\n").code, 1227);  // no timer option
  h.host().header.options = NALOOM_OPTION_TIMER;
  EXPECT_EQ(h.Run("? DOSKAV()\n").out, "\r.F.");  // no host command service
  h.host().header.host_command = RecordCommand;
  Outcome o = h.Run("? DOSKAV()\nDOSKAV TYPE 5 OPTDATA \"abc\" NOCLEAR\n? \"back\"\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\r.T.\rback");
  EXPECT_EQ(g_command, "5:abc");
  EXPECT_EQ(h.Run("DOSKAV TYPE 9 OPTDATA \"x\"\n").code, 1228);
  EXPECT_EQ(h.Run("DOSKAV TYPE \"a\" OPTDATA \"x\"\n").code, 1074);
}

TEST(DosFunctions, FilesAndSearches) {
  Harness h;
  // 1991-03-04 10:20:30
  const platform::DosStamp stamp{static_cast<std::uint16_t>((11 << 9) | (3 << 5) | 4),
                                 static_cast<std::uint16_t>((10 << 11) | (20 << 5) | 15)};
  // The stamp is in DOS packed form: the year counts from 1980, 11 giving 1991, and seconds are in
  // units of two, 15 giving 30.
  h.host().dos.PutHostFile('C', "DATA/A1.TXT", "hello", stamp);
  h.host().dos.PutHostFile('C', "DATA/A2.TXT", "hi!", stamp);
  // The items of one ? are evaluated from left to right, so info and LEN(st) already see what
  // FINDFIRST stored. The second FINDNEXT finds no more files and gives an empty text. Missing
  // files and absent drives give empty or zero values, not errors.
  const Outcome o = h.Run(
      "? FILE(\"DATA\\A1.TXT\"), FILE(\"DATA\\*.TXT\"), FILE(\"DATA\\NO.TXT\")\n"
      "? FDATE(\"DATA\\A1.TXT\"), FTIME(\"DATA\\A1.TXT\"), FSIZE(\"DATA\\A2.TXT\")\n"
      "? EMPTY(FDATE(\"NONE\")), LEN(FTIME(\"NONE\")), FSIZE(\"NONE\")\n"
      "? FINDFIRST(st, \"DATA\\*.TXT\", \"......\", info), info, LEN(st)\n"
      "? FINDNEXT(st), LEN(FINDNEXT(st))\n"
      "? DISKSPACE() > 0, DISKSPACE(\"Q\"), DISKSPACE(4), DISKSPACE(3) = DISKSPACE(\"c\")\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "\r.T. .T. .F.\r03/04/91 10:20:30          3\r.T.          0          0"
            "\rA1.TXT X.....         43\rA2.TXT          0\r.T.          0          0 .T.");
  // A text that is not a stored search state, here 5 characters instead of 43, is refused.
  EXPECT_EQ(h.Run("x = \"short\"\n? FINDNEXT(x)\n").code, 1238);
}

// Inside a text the dot ends the macro name and is dropped, so a&x.b becomes ayb, while an
// undefined &z stays as written. Outside a text the value is compiled as an expression or a target
// name.
TEST(Macros, NamesTextsAndExpressions) {
  const struct {
    const char* source;
    const char* want;
    int code;
  } kCases[] = {
      {"x = \"y\"\ny = 5\n? &x\n", "\r         5", 0},
      {"x = \"y\"\n? \"a&x.b\", \"&x\"\n", "\rayb y", 0},
      {"x = \"nope\"\n? \"&x\" + \"&z\"\n", "\rnope&z", 0},
      {"c = \"1 + 2 * 3\"\n? &c\n", "\r         7", 0},
      {"c = \"[abc]\"\n? &c\n", "\rabc", 0},
      {"c = \".t.\"\n? &c\n", "\r.T.", 0},
      {"c = \"UPPER('ab') + LEFT('xyz', 1)\"\n? &c\n", "\rABx", 0},
      {"n = 4\nc = \"M->n\"\n? &c\n", "\r         4", 0},
      {"c = \"newvar\"\n&c = 3\n? newvar\n", "\r         3", 0},
      {"c = \"arr[4]\"\nDECLARE &c\nc = \"arr[2]\"\n&c = 5\nSTORE 6 TO &c\n? arr[2], LEN(arr)\n",
       "\r         6          4", 0},
      {"c = \"'open\"\n? &c\n", "", 1199},
      {"c = \"1 +\"\n? &c\n", "", 1200},
      {"c = \"(1\"\n? &c\n", "", 1185},
      {"c = \"1)\"\n? &c\n", "", 1184},
      {"c = \"NOFUNC(1)\"\n? &c\n", "", 31},
      {"c = \"1 2\"\n? &c\n", "", 107},
      {"c = \"ACOPY(a, b, 1, 2, 3, 4)\"\n? &c\n", "", 1187},
      {"c = \"LEN(1, 2)\"\n? &c\n", "", 1188},
      {"c = \"LEN(,)\"\n? &c\n", "", 1190},
      {"c = \"*\"\n? &c\n", "", 1183},
      {"c = \"SUBSTR('abc')\"\n? &c\n", "", 1181},
      {"c = \"CHR(65, 1)\"\n? &c\n", "", 1188},
      {"c = \"LEFT(1, 1)\"\n? &c\n", "", 1074},
      {"c = \"subs('abc', 2)\"\n? &c\n", "\rbc", 0},
      {"c = \"SUB('abc', 2)\"\n? &c\n", "", 31},
  };
  Harness h;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    const Outcome o = h.Run(c.source);
    // Bad macro texts too must pass the compiler, since their errors arise only when the run
    // reaches &c.
    ASSERT_TRUE(o.compiled) << o.compile_output;
    EXPECT_EQ(o.code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(o.out, c.want);
    }
  }
}

TEST(Macros, NestingLimit) {
  // 19 nested calls are accepted, 20 fail with 1189.
  auto nested = [](int n) {
    // For n = 2 this builds ABS(ABS(1)).
    std::string t;
    for (int i = 0; i < n; ++i) t += "ABS(";
    t += "1";
    for (int i = 0; i < n; ++i) t += ")";
    return t;
  };
  Harness h;
  Outcome o = h.Run("? TYPE(\"" + nested(19) + "\")\n");
  EXPECT_EQ(o.out, "\rN");
  o = h.Run("c = \"" + nested(20) + "\"\n? &c\n");
  EXPECT_EQ(o.code, 1189);
}

}  // namespace
}  // namespace eval_test
