// The command line: option matching by abbreviation, numeric arguments,
// positional names and the /REL11 conflicts.
#include "compiler/options.h"

#include <gtest/gtest.h>

namespace compiler {
namespace {

// Taking a vector lets the tests write the arguments as a brace list, and the vector outlives the
// span that ParseArguments reads.
ParseOutcome Parse(std::vector<std::string> args, Options& o, std::string& conflicts) {
  return ParseArguments(args, o, conflicts);
}

TEST(OptionsTest, AbbreviationsAndNumbers) {
  Options o;
  std::string conflicts;
  // "/x" is the shortest form of /XC, while "/xd" already selects /XDB. The numbers after "/fglo",
  // "/get" and "/glos" are consumed with their switches, which leaves "a" as the only file name.
  ASSERT_EQ(Parse({"/x", "a", "/xd", "/fglo", "300", "/get", "0", "/glos", "128", "/DIBUF", "/l",
                   "/XBLANK", "/dump"},
                  o, conflicts),
            ParseOutcome::kOk);
  EXPECT_TRUE(o.star_at_not_comment);
  EXPECT_FALSE(o.debug_default);
  EXPECT_EQ(o.free_glossary_minimum, 300);
  // Zero is a real request here, distinct from the default of -1.
  EXPECT_EQ(o.getpool_size, 0);
  EXPECT_EQ(o.glossary_request, 128);
  EXPECT_TRUE(o.dynamic_index_buffers);
  EXPECT_TRUE(o.listing_to_console);
  EXPECT_TRUE(o.no_blanks_before_bracket);
  EXPECT_TRUE(o.dump);
  EXPECT_EQ(o.source_name, "a");

  // A fresh record is needed because the parser changes only the fields its arguments mention.
  Options small;
  ASSERT_EQ(Parse({"a", "/FGLOSSARY", "100", "/XS", "/REL11"}, small, conflicts),
            ParseOutcome::kOk);
  EXPECT_EQ(small.free_glossary_minimum, -1);  // below 256 counts as not given
  EXPECT_FALSE(small.search);
  EXPECT_TRUE(small.rel11);
}

TEST(OptionsTest, Positionals) {
  Options o;
  std::string conflicts;
  // The "/S" between two names does not use up a position, so "lst" still becomes the listing.
  ASSERT_EQ(Parse({"@ctl", "out", "/S", "lst"}, o, conflicts), ParseOutcome::kOk);
  EXPECT_TRUE(o.has_control);
  EXPECT_EQ(o.control_name, "ctl");
  EXPECT_EQ(o.output_name, "out");
  EXPECT_EQ(o.listing_name, "lst");
  Options host;
  // Both paths begin with "/" but contain a further one, so they are names and not unknown
  // switches.
  ASSERT_EQ(Parse({"/tmp/x/hello.prg", "/tmp/x/out.nax"}, host, conflicts), ParseOutcome::kOk);
  EXPECT_EQ(host.source_name, "/tmp/x/hello.prg");
  EXPECT_EQ(host.output_name, "/tmp/x/out.nax");
}

TEST(OptionsTest, UsageCases) {
  // These cover no arguments, abbreviations that are too short ("/D", "/G"), a word longer than
  // its switch ("/LIST"), a request below 128, missing numbers, a fourth name, and a switch
  // without a source.
  const std::vector<std::vector<std::string>> kCases = {
      {},
      {"a", "/D"},
      {"a", "/G"},
      {"a", "/LIST"},
      {"a", "/GLOSSARY", "100"},
      {"a", "/GLOSSARY"},
      {"a", "/FGLOSSARY"},
      {"a", "/GETPOOL"},
      {"a", "b", "c", "d"},
      {"/XS"},
  };
  for (const auto& args : kCases) {
    Options o;
    std::string conflicts;
    // back() must not be called on the empty list, hence the check in the failure message.
    EXPECT_EQ(Parse(args, o, conflicts), ParseOutcome::kUsage) << (args.empty() ? "" : args.back());
  }
}

TEST(OptionsTest, Rel11Conflicts) {
  Options o;
  std::string conflicts;
  EXPECT_EQ(Parse({"a", "/REL11", "/DIBUFS", "/FGLO", "300", "/GETPOOL", "5"}, o, conflicts),
            ParseOutcome::kConflict);
  // The lines come in the parser's fixed order, whatever the order of the switches.
  EXPECT_EQ(conflicts,
            "/DIBUF not allowed when /REL11 specified\n/FGLOS not allowed when /REL11 specified\n"
            "/GETPOOL not allowed when /REL11 specified\n");
  Options fine;
  std::string none;
  // "/GETPOOL -1" equals the unset value and raises no conflict, and /GLOSSARY is allowed together
  // with /REL11.
  EXPECT_EQ(Parse({"a", "/REL11", "/GETPOOL", "-1", "/GLOS", "200"}, fine, none),
            ParseOutcome::kOk);
  EXPECT_TRUE(none.empty());
}

TEST(OptionsTest, ParseNumber) {
  // Leading blanks are skipped and the "x" ends the number without an error.
  EXPECT_EQ(ParseNumber("  42x"), 42);
  EXPECT_EQ(ParseNumber("-7"), -7);
  EXPECT_EQ(ParseNumber("+5"), 5);
  EXPECT_EQ(ParseNumber("abc"), 0);
  EXPECT_EQ(ParseNumber("65535"), -1);  // 16-bit signed
  EXPECT_EQ(ParseNumber("40000"), 40000 - 65536);
}

}  // namespace
}  // namespace compiler
