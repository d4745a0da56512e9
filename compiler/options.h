// The compiler options record and the command-line parser. Every field is
// set once, before pass 1, and read by the rest of the compiler.
#ifndef COMPILER_OPTIONS_H_
#define COMPILER_OPTIONS_H_

#include <span>
#include <string>
#include <string_view>

namespace compiler {

struct Options {
  bool listing_to_console = false;        // /L
  bool debug_default = false;             // /DB, /XDB: DIAG mode of every file
  bool search = true;                     // /S, /XS: procedure search
  bool star_at_not_comment = false;       // /XC
  bool dump = false;                      // /DUMP
  bool no_blanks_before_bracket = false;  // /XBLANKS
  bool dynamic_index_buffers = false;     // /DIBUFS
  bool rel11 = false;                     // /REL11
  int glossary_request = -1;              // /GLOSSARY n
  int free_glossary_minimum = -1;         // /FGLOSSARY n (256 or more, else not given)
  int getpool_size = -1;                  // /GETPOOL n
  std::string source_name;
  std::string control_name;
  std::string output_name;
  std::string listing_name;
  bool has_source = false;
  bool has_control = false;
  bool has_output = false;
  bool has_listing = false;
};

enum class ParseOutcome {
  kOk,
  kUsage,     // print the usage text, exit status 1
  kConflict,  // the conflict lines were produced, exit status 1
};

// Parses the arguments (without the program name). Conflict lines under
// /REL11, each ended by a line feed, go to `conflicts`.
ParseOutcome ParseArguments(std::span<const std::string> args, Options& options,
                            std::string& conflicts);

// The C library's decimal string-to-int conversion, kept to 16 bits.
int ParseNumber(std::string_view text);

std::string_view UsageText();

}  // namespace compiler

#endif  // COMPILER_OPTIONS_H_
