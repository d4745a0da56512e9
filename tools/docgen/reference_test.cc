/*
 * Checks the reference generator from its parts up: the message file parser on made-up bytes, the
 * call forms on hand-written signatures, then the real message file and the real function
 * catalogue. The last test builds its expected rows with CallForm, so it proves that each function
 * is listed, while the form itself is proved by the CallForm cases. The message file test needs
 * NALO_SOURCE_DIR in the environment and fails without it.
 */
#include "tools/docgen/reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/function_catalogue.h"
#include "runtime/core/errors.h"

namespace docgen {
namespace {

// Codes are hexadecimal: 003E9 is 1001, 0003E is 62 and 00064 is 100. The head line of code 0
// leaves no entry, hence three texts. "\x1A" is a literal of its own because the digits after it
// would otherwise join the escape.
TEST(MessageFile, ReadAsTheRuntimeReadsIt) {
  const std::string hundred(100, 'x');
  const auto texts = ParseMessageFile(
      "00000 head\r\n"
      "003E9 End-of-file hit\r\n"
      "\r\n"
      "0003e first\n"
      "not a code line\r\n"
      "0003E second\r"  // replaces the first, lower or upper case alike
      "0zz01 bad digits\r\n"
      "00064 " +
      hundred +
      "\r\n"
      "\x1A"
      "00005 after the end\r\n");
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts.at(1001), "End-of-file hit");
  EXPECT_EQ(texts.at(62), "second");
  EXPECT_EQ(texts.at(100), std::string(80, 'x'));
  EXPECT_FALSE(texts.contains(5));
}

TEST(MessageFile, FirstCodeLineMustBeCodeZero) {
  EXPECT_TRUE(ParseMessageFile("003E9 End-of-file hit\r\n00000 head\r\n").empty());
}

TEST(MessageFile, OursHasATextForEveryCodeOfTheIndex) {
  const char* root = std::getenv("NALO_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::ifstream in(std::string(root) + "/examples/NALOEMSG.TXT", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const auto texts = ParseMessageFile(ss.str());
  for (const std::uint16_t code : runtime::MessageIndexCodes()) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(texts.contains(code));
    EXPECT_FALSE(texts.at(code).empty());
  }
}

TEST(CallForm, FromSignatures) {
  const struct {
    const char* name;
    const char* signature;
    const char* want;
  } kCases[] = {
      {"LEFT", "CCN", "LEFT(C, N) -> C"},
      {"BOF", "L--", "BOF() -> L"},
      {"LEN", "N?-", "LEN([any]) -> N"},
      {"SUBSTR", "CCN?--", "SUBSTR(C, N [, any]) -> C"},
      {"IIF", "?L?" "?--", "IIF(L [, any [, any]]) -> any"},
      {"CTOD", "DC-", "CTOD(C) -> D"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallForm(c.name, c.signature), c.want);
  }
}

TEST(Reference, ListsEveryFunctionOfTheCatalogue) {
  const std::string md = Reference({});
  for (const compiler::CatalogueEntry& e : compiler::FunctionCatalogue()) {
    SCOPED_TRACE(e.name);
    EXPECT_NE(md.find("| " + std::string(e.name) + " | `" + CallForm(e.name, e.signature) + "`"),
              std::string::npos);
  }
  // Without message texts every run-time code says it has none.
  EXPECT_NE(md.find("| 1001 | 0x03E9 | (Unknown ecode) |"), std::string::npos);
}

}  // namespace
}  // namespace docgen
