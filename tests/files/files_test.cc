// The low-level file commands and functions in programs: compiled with the
// compiler and run with the whole module glue in process. Output is
// compared whole and the files the programs leave are checked byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/eval/eval_harness.h"

namespace {

using eval_test::Harness;
using eval_test::Outcome;

// "? n" shows a number right-aligned in 10 places.
std::string Num(long long n) {
  std::string s = std::to_string(n);
  // The size test comes first because 10 - s.size() is unsigned and would wrap for a longer
  // number, which is shown whole instead. Num(-1) gives eight blanks and "-1".
  return std::string(s.size() < 10 ? 10 - s.size() : 0, ' ') + s;
}
// The expected output of "?" lines; line starts are compared as CR alone.
std::string Lines(std::initializer_list<std::string> items) {
  std::string out;
  // The CR goes before each item, as "?" ends the previous line before it prints, so nothing
  // follows the last one: {"a", "b"} gives "\ra\rb".
  for (const std::string& i : items) out += "\r" + i;
  return out;
}
Outcome RunProgram(Harness& h, const std::string& source, const std::string& tail = "P /Q") {
  Outcome o = h.Run(source, tail);
  // After an erase i still points at the CR, and the next find starts there. Line ends that a
  // program prints as data lose their LF too, so expected strings must be written with CR alone.
  for (std::size_t i = 0; (i = o.out.find("\r\n", i)) != std::string::npos;) o.out.erase(i + 1, 1);
  return o;
}

// Handles are given out from 5 down, and a failed open takes none: a, b, e, f and g get 5, 4, 3, 2
// and 1 although c and d fail in between. A size of 700 is kept in mode 0 but becomes 512 in mode
// 11, and 100 becomes 256 in mode 12. Closing handle 9, which does not exist, does not stop the
// program, and k then gets the freed slot 4.
TEST(LowFiles, OpenSlotsModesAndErrors) {
  Harness h;
  h.host().dos.PutHostFile('C', "DATA.TXT", "AB\r\nC");
  const Outcome o = RunProgram(h,
                               "FOPEN a, data.txt, 10\n? a, FERROR(), FLEN(a)\n"
                               "FOPEN b, data.txt, 0, 700\n? b, FLEN(b)\n"
                               "FOPEN c, missing.txt, 10\n? c, FERROR()\n"
                               "FOPEN d, x, 255\n? d, FERROR()\n"
                               "FOPEN e, x, 255, 1000\n? e, FLEN(e), FERROR()\n"
                               "FOPEN f, data.txt, 11, 700\n? f, FLEN(f)\n"
                               "FOPEN g, data.txt, 12, 100\n? g, FLEN(g)\n"
                               "? FLEN(9), FERROR(0), FERROR(6)\n"
                               "FCLOSE 4\nFCLOSE 9\nFOPEN k, data.txt, 0\n? k\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            Lines({Num(5) + " " + Num(0) + " " + Num(0), Num(4) + " " + Num(700),
                   Num(-1) + " " + Num(1), Num(-1) + " " + Num(1234),
                   Num(3) + " " + Num(1000) + " " + Num(0), Num(2) + " " + Num(512),
                   Num(1) + " " + Num(256), Num(-1) + " " + Num(1231) + " " + Num(1231), Num(4)}));
}

TEST(LowFiles, OperandErrorsStopTheCommand) {
  const struct {
    const char* line;
    int code;
  } kCases[] = {
      {"FOPEN h, data.txt", 10},
      {"FOPEN h, data.txt, 4", 10},
      {"FOPEN h, data.txt, 0, 0", 10},
      {"FCREATE h, new.txt, 0", 10},
      {"FCREATE h, new.txt, 3, 2", 10},
      {"FLFIND 5, n, \"\"", 10},
      {"FLFIND 5, n", 1088},
      {"FLFIND 5, n, \"x\", 2", 10},
      {"FSEEK 5, n, 0, 3", 1232},
      {"FSEEK 5, n, -1, 0", 75},
      {"FLWRITE 5, n, \"x\"", 1232},
      {"FBREAD 5, n", 1232},
      {"FLREAD 3, n, t", 1231},
      {"FSEEK 5, n, 0, 10", 1232},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    // A fresh harness for each case, since an operand error ends the program and must leave
    // nothing behind for the next one.
    Harness h;
    h.host().dos.PutHostFile('C', "DATA.TXT", "x\r\n");
    // The file is the first one opened and so has handle 5, which the cases write as a literal.
    // Handle 3 is not open, hence 1231 for the FLREAD on it.
    const Outcome o =
        RunProgram(h, std::string("h = 7\nFOPEN f, data.txt, 10\n") + c.line + "\n? h\n");
    EXPECT_EQ(o.code, c.code) << o.out;
  }
}

// The count and the text of a line include its CR LF, so "AB" reads as 4 until CRTRIM strips it. A
// last line without a line end is still a good read, with count 1 and no error; only the read
// after it gives 0, an empty text and 1001.
TEST(LowFiles, LineReadEndToEnd) {
  Harness h;
  h.host().dos.PutHostFile('C', "DATA.TXT", "AB\r\nC");
  const Outcome o = RunProgram(h,
                               "FOPEN h, data.txt, 10\n"
                               "FLREAD h, n, t\n? n, LEN(t), CRTRIM(t), FERROR(h)\n"
                               "FLREAD h, n, t\n? n, t, FERROR(h)\n"
                               "FLREAD h, n, t\n? n, LEN(t), FERROR(h), FERROR()\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, Lines({Num(4) + " " + Num(4) + " AB " + Num(0), Num(1) + " C " + Num(0),
                          Num(0) + " " + Num(0) + " " + Num(1001) + " " + Num(1001)}));
}

// A match leaves the file at the start of the line that holds it, so the FLREAD after FLFIND
// returns the whole line. The fourth operand 1 lets "NEEDLE" match "Needle".
TEST(LowFiles, WriteSearchSeekAndCloseAtRunEnd) {
  Harness h;
  const Outcome o = RunProgram(h,
                               "FCREATE h, out.txt, 13\n"
                               "i = 1\nDO WHILE i <= 30\n"
                               "  FLWRITE h, n, \"line \" + LTRIM(STR(i)) + CHR(13) + CHR(10)\n"
                               "  i = i + 1\nENDDO\n"
                               "FLWRITE h, n, \"Needle here\"\n? n\n"
                               "FSEEK h, p, 0, 0\n? p\n"
                               "FLFIND h, col, \"NEEDLE\", 1\n? col\n"
                               "FSEEK h, p, 0\n? p\n"
                               "FLREAD h, n, t\n? t\n"
                               "FLFIND h, col, \"absent\"\n? col, FERROR(h)\n"
                               "FSEEK h, p, -4, 12\n? p\n");
  ASSERT_EQ(o.code, 0) << o.out;
  std::string want;
  for (int i = 1; i <= 30; ++i) want += "line " + std::to_string(i) + "\r\n";
  // Nine lines of 8 bytes and twenty-one of 9 put the needle line at offset 261. With its 11 bytes
  // the file is 272 long, so the last seek, 4 back from the end, reports 268, which is at + 7.
  // That seek also cuts the file there, leaving "Needle ".
  const long long at = static_cast<long long>(want.size());
  EXPECT_EQ(o.out, Lines({Num(11), Num(0), Num(1), Num(at), "Needle here", Num(0) + " " + Num(1001),
                          Num(at + 7)}));
  // The program ended without FCLOSE: the run end closed the file.
  EXPECT_EQ(h.host().dos.HostFile('C', "OUT.TXT").value_or("<none>"), want + "Needle ");
}

// Buffer positions count from 1. The second read puts "6789" at position 3 of "012345", giving
// "016789", and the read at the end of the file leaves that in place, so three bytes from position
// 2 are "167". Writing 4 bytes of "xy" pads with zeros.
TEST(LowFiles, BlockTransfersAndBufferFunctions) {
  Harness h;
  h.host().dos.PutHostFile('C', "IN.BIN", "0123456789");
  const Outcome o =
      RunProgram(h,
                 "FOPEN r, in.bin, 0, 6\nFBREAD r, n\n? n, FBEXTRACT(r, 1)\n"
                 "FBREAD r, n, r, 3\n? n, FBEXTRACT(r, 1)\n"
                 "FBREAD r, n\n? n, FERROR(r)\n"
                 "FCREATE w, out.bin, 3\n"
                 "FBWRITE w, n, r, 2, 3\n? n\n"
                 "FBWRITE w, n, \"xy\", 1, 4\n? n\n"
                 "FOPEN b, x, 255, 300\n? FBFILL(b, 1, \"AB\", 3), FBEXTRACT(b, 1, 7)\n"
                 "? FBEXTRACT(b, 1), FBEXTRACT(b, 300), LEN(FBEXTRACT(b, 301))\n"
                 "? FBINSERT(b, 299, \"xyz\"), FBEXTRACT(b, 298)\n"
                 "? FBMOVE(b, 2, b, 1, 4), FBEXTRACT(b, 1, 6)\n"
                 "FBWRITE w, n, b, 1, 6\n? n\n"
                 "FCLOSE\n? FLEN(w)\n");
  ASSERT_EQ(o.code, 0) << o.out;
  // FBFILL and FBMOVE return the position after the last byte stored; FBINSERT returns -1 when the
  // text does not fit, yet stores the "xy" that does. The move overlaps itself: "ABAB" copied one
  // place up must give "AABABB", where a plain forward byte copy would give "AAAAAB".
  EXPECT_EQ(o.out, Lines({Num(6) + " 012345", Num(4) + " 016789", Num(0) + " " + Num(1001), Num(3),
                          Num(4), Num(7) + " ABABAB" + std::string(1, '\0'),
                          "**** " + std::string(1, '\0') + " " + Num(0),
                          Num(-1) + " " + std::string(1, '\0') + "xy", Num(6) + " AABABB", Num(6),
                          Num(-1)}));
  // The length 7 is needed because a string built from the bare literal would end at its first
  // zero byte.
  EXPECT_EQ(h.host().dos.HostFile('C', "OUT.BIN").value_or("<none>"),
            std::string("167xy\0\0", 7) + "AABABB");
}

// A refused open takes no slot, so b still gets 5. The message file is refused with 1235 in each
// mode tried, reading included, and in either spelling of its name.
TEST(LowFiles, HomepathAndProtectedNames) {
  Harness h;
  h.host().dos.PutHostFile('C', "SUB/X.TXT", "x");
  h.host().dos.PutHostFile('C', "X.TXT", "x");
  h.host().dos.PutHostFile('C', "NALOEMSG.TXT", "messages");
  Outcome o = RunProgram(
      h,
      "FOPEN a, sub\\x.txt, 10\n? a, FERROR()\nFOPEN b, x.txt, 10\n? b\n"
      "FOPEN c, naloemsg.txt, 12\n? c, FERROR()\nFCREATE d, NaloEmsg.Txt, 3\n? d, FERROR()\n"
      "FOPEN e, naloemsg.txt, 0\n? e, FERROR()\n",
      "P /Q /HP");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, "\r\rFile [C:\\SUB\\X.TXT] not in HOMEPATH area." +
                       Lines({Num(-1) + " " + Num(1236), Num(5), Num(-1) + " " + Num(1235),
                              Num(-1) + " " + Num(1235), Num(-1) + " " + Num(1235)}));
  EXPECT_EQ(h.host().dos.HostFile('C', "NALOEMSG.TXT").value_or(""), "messages");
  // Without /HP a subdirectory is fine.
  o = RunProgram(h, "FOPEN a, sub\\x.txt, 10\n? a\n");
  // The same harness runs again, and handle 5 is free although the first run ended with b open on
  // it.
  EXPECT_EQ(o.out, Lines({Num(5)}));
}

// FCREATE over a file a work area has open (the table, an index) would
// empty it under the area: the variable gets -1 and FERROR() 108, the file
// stays. Opening it, and creating it once closed, go ahead.
TEST(LowFiles, CreateOverAnOpenTableIsRefused) {
  // The refused creates use up no slot: c is the first to get one, 5, and d gets it again after
  // FCLOSE.
  Harness h;
  Outcome o = RunProgram(h,
                         "CREATE t\nUSE t EXCLUSIVE\nINDEX ON field_name TO tx\nUSE t INDEX tx\n"
                         "FCREATE a, t.dbf, 13\n? a, FERROR()\nFCREATE b, TX.NDX, 3, 0, 16\n"
                         "? b, FERROR()\nFOPEN c, t.dbf, 0, 8\n? c\nFCLOSE\nUSE\n"
                         "FCREATE d, tx.ndx, 13\n? d, FERROR()\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, Lines({Num(-1) + " " + Num(108), Num(-1) + " " + Num(108), Num(5),
                          Num(5) + " " + Num(0)}));
  // An empty dBASE table of four fields: a 32-byte header, four 32-byte field descriptors, the
  // terminator and the end-of-file byte, 162 in all. A create that went through would have left 0.
  EXPECT_EQ(h.host().dos.HostFile('C', "T.DBF").value_or("").size(), 32u * 5 + 1 + 1);
  // The fallback "-" tells a missing file from the emptied one expected here.
  EXPECT_EQ(h.host().dos.HostFile('C', "TX.NDX").value_or("-"), "");
}

// An ESC key that arrives while a search refills its window ends the search
// as "not found" where it stopped, with SET ESCAPE on; with it off the
// search goes on to the match.
TEST(LowFiles, EscapeEndsASearch) {
  // Far longer than the 256-byte buffer, so the search has to refill many times before it reaches
  // the match.
  const std::string big = std::string(6000, 'z') + "hit\r\n";
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape);
    Harness h;
    h.host().dos.PutHostFile('C', "BIG.TXT", big);
    h.host().keys = "\x1b";
    h.host().keys_from_poll = 3;
    const Outcome o =
        RunProgram(h, std::string(escape ? "" : "SET ESCAPE OFF\n") +
                          "ON ESCAPE DO eh\nFOPEN f, big.txt, 10, 256\nFLFIND f, col, \"hit\"\n"
                          "e = FERROR(f)\nFSEEK f, p, 0\n? col, e, p > 0 .AND. p < 6000\nRETURN\n"
                          "PROCEDURE eh\n? \"escape\"\nRETURN\n");
    ASSERT_EQ(o.code, 0) << o.out;
    // The match lies 6000 bytes into one line, yet its column is 252: in a line longer than the
    // buffer the column is not counted from the start of the line.
    EXPECT_EQ(o.out, escape ? Lines({"escape", Num(0) + " " + Num(1001) + " .T."})
                            : Lines({Num(252) + " " + Num(0) + " .T."}));
  }
}

// Sizes are taken relative to m, so the test does not depend on how much memory there is. Were m
// 4096, a would leave 3584 and b, asking for 3840, would fail with 43, while c may take exactly
// what is left. Closing a and c must bring the full m back.
TEST(LowFiles, FmaxlenFollowsTheBuffersTaken) {
  Harness h;
  const Outcome o = RunProgram(
      h,
      "m = FMAXLEN()\nFOPEN a, x, 255, 512\n? m - FMAXLEN()\nFOPEN b, x, 255, m - 256\n"
      "? b, FERROR()\nFOPEN c, x, 255, FMAXLEN()\n? c > 0\nFCLOSE a\nFCLOSE c\n? FMAXLEN() = m\n");
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out, Lines({Num(512), Num(-1) + " " + Num(43), ".T.", ".T."}));
}

}  // namespace
