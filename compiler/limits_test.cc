// The compile-wide limits, each at N and N+1 through a whole compile: 3000
// labels, 199 procedures, 100 procedure files, 255 open structures of one
// kind, and the 12288-byte global glossary.
#include <gtest/gtest.h>

#include "compiler/test_support.h"

namespace compiler {
namespace {

using testing::CompileFiles;

std::string Repeat(int n, const std::string& lines) {
  std::string s;
  for (int i = 0; i < n; ++i) s += lines;
  return s;
}

bool Reports(const testing::Run& run, std::string_view text) {
  return run.console.find(text) != std::string::npos;
}

TEST(LimitsTest, Labels) {
  // IF ... ENDIF makes one label (ENDIF); 3000 fit, the 3001st fails.
  const auto ok = CompileFiles({{"L.PRG", Repeat(3000, "IF a\r\nENDIF\r\n")}}, {"L.PRG"});
  EXPECT_EQ(ok.status, 0) << ok.console;
  const auto over = CompileFiles({{"L.PRG", Repeat(3001, "IF a\r\nENDIF\r\n")}}, {"L.PRG"});
  EXPECT_TRUE(Reports(over, "[6002][1041] Too many labels (ELSE, ENDDO, etc)\n")) << over.console;
  EXPECT_EQ(over.status, 1);
}

TEST(LimitsTest, Procedures) {
  auto program = [](int n) {
    std::string s = "? 1\r\n";
    for (int i = 0; i < n; ++i) s += "PROCEDURE p" + std::to_string(i) + "\r\nRETURN\r\n";
    return s;
  };
  const auto ok = CompileFiles({{"P.PRG", program(199)}}, {"P.PRG"});
  EXPECT_EQ(ok.status, 0) << ok.console.substr(0, 400);
  const auto over = CompileFiles({{"P.PRG", program(200)}}, {"P.PRG"});
  EXPECT_TRUE(Reports(over, "[ 400][1139] Too many procedures\n")) << over.console.substr(0, 400);
}

TEST(LimitsTest, ProcedureFiles) {
  auto program = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "SET PROCEDURE TO f" + std::to_string(i) + "\r\n";
    return s;
  };
  const auto ok = CompileFiles({{"M.PRG", program(100)}}, {"M.PRG"});
  EXPECT_EQ(ok.status, 0) << ok.console.substr(0, 400);
  const auto over = CompileFiles({{"M.PRG", program(101)}}, {"M.PRG"});
  EXPECT_TRUE(Reports(over, "[ 101][1137] Too many SET PROCEDURE TO cmds\n"));
  // The main program's own name and a name already listed are not added again.
  const auto same = CompileFiles(
      {{"M.PRG", program(100) + "SET PROCEDURE TO m\r\nSET PROCEDURE TO f1\r\n"}}, {"M.PRG"});
  EXPECT_EQ(same.status, 0);
}

TEST(LimitsTest, NestingDepths) {
  const struct {
    std::string open, close, message;
  } kKinds[] = {
      {"IF a\r\n", "ENDIF\r\n", "[ 256][1038] Too many nested IFs\n"},
      {"DO WHILE a\r\n", "ENDDO\r\n", "[ 256][1039] Too many nested DO WHILEs\n"},
      {"DO CASE\r\n", "ENDCASE\r\n", "[ 256][1040] Too many nested DO CASEs\n"},
  };
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.open);
    const auto ok =
        CompileFiles({{"N.PRG", Repeat(255, k.open) + Repeat(255, k.close)}}, {"N.PRG"});
    EXPECT_EQ(ok.status, 0) << ok.console.substr(0, 300);
    const auto over =
        CompileFiles({{"N.PRG", Repeat(256, k.open) + Repeat(256, k.close)}}, {"N.PRG"});
    EXPECT_TRUE(Reports(over, k.message)) << over.console.substr(0, 300);
  }
}

TEST(LimitsTest, GlobalGlossary) {
  // A name entry must fit with the largest name size, 17 bytes: 722 names of
  // 10 letters (12274 bytes) leave room for no further name, one of 7
  // letters less (12271 bytes) for exactly one more.
  auto names = [](int n, int last_length) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "V%09d", i);
      s += std::string(name, i + 1 == n ? static_cast<std::size_t>(last_length) : 10) + " = 1\r\n";
    }
    return s;
  };
  const auto at_limit = CompileFiles({{"G.PRG", names(722, 7) + "zz = 1\r\n"}}, {"G.PRG"});
  EXPECT_EQ(at_limit.status, 0) << at_limit.console.substr(0, 300);
  EXPECT_TRUE(Reports(at_limit, "12282 Glossary bytes generated.\n")) << at_limit.console;
  const auto over = CompileFiles({{"G.PRG", names(722, 10) + "zz = 1\r\n"}}, {"G.PRG"});
  EXPECT_TRUE(Reports(over, "[ 723][1032] Global glossary too large\n"));
  EXPECT_TRUE(Reports(over, "(More than 12274 glossary bytes generated)\n\nPASS 1 Aborted!\n"));
  EXPECT_EQ(over.status, 1);
}

}  // namespace
}  // namespace compiler
