// The scanner and the source reader: statements built from physical lines
// (comments, continuation, TEXT blocks, "*@" lines, tabs, line ends,
// Ctrl-Z, the 255-character cut), tokens and their terminators, and
// keyword matching.
#include <gtest/gtest.h>

#include "compiler/test_support.h"
#include "compiler/word_match.h"

namespace compiler {
namespace {

using testing::CompileFiles;

// (line, statement) of every compiled record of a program compiled with
// /DB, read from the source text sections of the compiled file.
std::vector<std::pair<int, std::string>> Statements(const std::string& source,
                                                    std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"T.PRG", "/DB"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto run = CompileFiles({{"T.PRG", source}}, args);
  std::vector<std::pair<int, std::string>> out;
  auto nax = run.File("T.NAX");
  if (!nax) {
    out.emplace_back(-1, run.console);
    return out;
  }
  const std::span<const std::uint8_t> f(reinterpret_cast<const std::uint8_t*>(nax->data()),
                                        nax->size());
  std::size_t at = format::LoadU32At(f, format::kFirstRecordAt);
  while (at + 2 <= f.size()) {
    const std::size_t n = format::LoadU16At(f, at);
    if (n == 0) break;
    const auto r = f.subspan(at, n + 2);
    if (r[format::kSectionFlagsAt] & format::kHasSourceText) {
      const std::size_t t = r[format::kSectionsAt];
      out.emplace_back(
          format::LoadU16At(r, format::kLineNumberAt),
          std::string(reinterpret_cast<const char*>(r.data() + format::kSectionsAt + 1), t - 1));
    }
    at += n + 2;
  }
  return out;
}

using Lines = std::vector<std::pair<int, std::string>>;

TEST(ReadStatementTest, CommentsContinuationAndBlanks) {
  EXPECT_EQ(Statements("USE x ;\r\n   FOR y\r\nx = 1;\r\n+2\r\n"),
            (Lines{{2, "USE x  FOR y"}, {4, "x = 1+2"}}));
  EXPECT_EQ(Statements("  ? 'a' && note\r\n"), (Lines{{1, " ? 'a' "}}));
  EXPECT_EQ(Statements("* star\r\n&& amp\r\nNOTEs are here\r\n\r\n   \r\n? 1\r\n"),
            (Lines{{6, "? 1"}}));
  // A comment line inside a continuation is dropped; the statement goes on.
  EXPECT_EQ(Statements("? 1 + ;\r\n* note\r\n 2\r\n"), (Lines{{3, "? 1 +  2"}}));
  // A trailing ";" after blanks continues too.
  EXPECT_EQ(Statements("? 1 ;   \r\n, 2\r\n"), (Lines{{2, "? 1 , 2"}}));
}

TEST(ReadStatementTest, TextBlocks) {
  EXPECT_EQ(Statements("TEXT\r\n  Hi \"you\" 'there'\r\nENDTEXT\r\n? 1\r\n"),
            (Lines{{2, "?\x01  Hi \"you\" 'there'\x01"}, {4, "? 1"}}));
  // TEXTURE starts a TEXT block too: only four letters are looked at.
  EXPECT_EQ(Statements("TEXTURE = 1\r\nline\r\nENDTEXT\r\n"), (Lines{{2, "?\x01line\x01"}}));
}

TEST(ReadStatementTest, StarAtLines) {
  EXPECT_EQ(Statements("*@? 1\r\n? 2\r\n"), (Lines{{2, "? 2"}}));
  EXPECT_EQ(Statements("*@? 1\r\n? 2\r\n", {"/XC"}), (Lines{{1, "? 1"}, {2, "? 2"}}));
}

TEST(ReadStatementTest, PhysicalLines) {
  // Tabs to multiples of 8, LF CR and CR LF pairs, a form feed dropped,
  // control bytes as "?".
  EXPECT_EQ(Statements("\t? 1\n\r?\tAB\t1\r\n\f? '\x01\x02'\r\n"),
            (Lines{{1, " ? 1"}, {2, "?       AB      1"}, {3, "? '?\?'"}}));
  // CR LF CR LF is one empty line between; the numbering counts it.
  EXPECT_EQ(Statements("? 1\r\n\r\n? 2"), (Lines{{1, "? 1"}, {3, "? 2"}}));
  // Ctrl-Z in a line ends the line and the file; after a line end, nothing more.
  EXPECT_EQ(Statements("? 1\r\n? 2\x1a? 3\r\n"), (Lines{{1, "? 1"}, {2, "? 2"}}));
  EXPECT_EQ(Statements("? 1\r\n\x1a"), (Lines{{1, "? 1"}}));
  // A line of 300 characters is two lines of 255 and 45.
  EXPECT_EQ(Statements("? 1" + std::string(252, ' ') + "? 2" + std::string(42, ' ') + "\r\n"),
            (Lines{{1, "? 1 "}, {2, "? 2 "}}));
}

TEST(ReadStatementTest, OverlongLineIsCutAndNumbered) {
  auto run = CompileFiles({{"T.PRG", "X=" + std::string(253, 'a') + std::string(45, 'b') + "\r\n"}},
                          {"T.PRG"});
  EXPECT_NE(run.console.find("[   2][1013] Unknown verb\n"), std::string::npos) << run.console;
}

// "&&" starts a comment even inside quotes: the constant loses its end.
TEST(ReadStatementTest, TrailingCommentIgnoresQuotes) {
  auto run = CompileFiles({{"T.PRG", "? 'a && b'\r\n"}}, {"T.PRG"});
  EXPECT_NE(run.console.find("[   1][1026] Missing quote\n"), std::string::npos) << run.console;
}

struct TokenCase {
  std::string_view statement;
  int pos;
  std::string_view token;
  char term;
};

TEST(ScanTokenTest, TokensAndTerminators) {
  constexpr std::string_view kExpr = "(-+^*/<>=#$.) !!?@,%|[]{}~`:;\\";
  const TokenCase kCases[] = {
      {"x->y+1", 0, "x->y", '+'},  {"x-y", 0, "x", '-'},           {"1E-5*2", 0, "1E-5", '*'},
      {"NAME-5", 0, "NAME", '-'},  {"2.5e+3)", 0, "2.5e+3", ')'},  {".T..AND.x", 0, ".T.", '.'},
      {"amt TO t", 0, "amt", ' '}, {"LEN (x)", 0, "LEN", '('},     {"ABC (x)", 0, "ABC", ' '},
      {"A [1]", 0, "A", '['},      {"'abc'def", 0, "'abc'", '\''}, {"[br] x", 0, "\"br\"", ' '},
      {"'open", 0, "'open", '\0'}, {"&m.x+1", 0, "&m.x", '+'},     {"a   ", 0, "a", '\0'},
      {"a , b", 0, "a", ','},
  };
  for (const TokenCase& c : kCases) {
    SCOPED_TRACE(c.statement);
    platform::MemoryDos dos;
    Output out(dos, nullptr);
    auto comp = std::make_unique<Compiler>(dos, Options{}, out);
    comp->SetStatement(c.statement);
    comp->ResetStatementState();
    Token t;
    comp->ScanToken(c.pos, kExpr, t);
    EXPECT_EQ(t.view(), c.token);
    EXPECT_EQ(t.term, c.term);
  }
}

TEST(ScanTokenTest, OnlyBlanksIsEndOfLine) {
  platform::MemoryDos dos;
  Output out(dos, nullptr);
  auto comp = std::make_unique<Compiler>(dos, Options{}, out);
  comp->SetStatement("?    ");
  Token t;
  comp->ScanToken(1, std::string_view(" "), t);
  EXPECT_EQ(t.status, static_cast<int>(ErrorCode::kEndOfLine));
  EXPECT_EQ(t.len, 0);
  EXPECT_EQ(t.term, '\0');
}

TEST(WordMatchesTest, Abbreviations) {
  EXPECT_TRUE(WordMatches("DISP", "DISPLAY", 4));
  EXPECT_TRUE(WordMatches("displa", "DISPLAY", 4));
  EXPECT_TRUE(WordMatches("DISPLAY", "DISPLAY", 4));
  EXPECT_FALSE(WordMatches("DIS", "DISPLAY", 4));
  EXPECT_FALSE(WordMatches("DISPLAYS", "DISPLAY", 4));
  EXPECT_TRUE(WordMatches("GO", "GOTO", 2));
  EXPECT_TRUE(WordMatches("got", "GOTO", 2));
  EXPECT_TRUE(WordMatches("TO", "TO", 4));  // the whole keyword is always enough
  EXPECT_FALSE(WordMatches("", "TO", 0));
  EXPECT_FALSE(WordMatches("\xe4", "\xc4", 1));  // only a-z fold
}

}  // namespace
}  // namespace compiler
