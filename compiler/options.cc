/*
 * Turns the command line into an Options record in one pass from left to right. Each argument is
 * tried against the switch table first and taken as a file name only if no row matches. Names fill
 * their places in order: source or control file, output, listing. A usage error ends the parse at
 * once and leaves the fields set so far as they are. The /REL11 conflicts are checked after the
 * loop, because the switches may come in any order.
 */
#include "compiler/options.h"

#include <cstdint>

#include "compiler/word_match.h"

namespace compiler {
namespace {

enum class Opt {
  kL,
  kDb,
  kXdb,
  kS,
  kXs,
  kXc,
  kDump,
  kXblanks,
  kDibufs,
  kRel11,
  kGlossary,
  kFglossary,
  kGetpool
};

// The minimum length counts the slash: 5 for /GLOSSARY accepts "/GLOS", and 2 for /L accepts just
// "/L".
struct OptionRow {
  std::string_view full;
  int minimum;
  Opt opt;
};

// Tried in this order; the first match wins, so "/X" alone is /XC.
constexpr OptionRow kOptions[] = {
    {"/L", 2, Opt::kL},
    {"/DB", 3, Opt::kDb},
    {"/XDB", 3, Opt::kXdb},
    {"/S", 2, Opt::kS},
    {"/XS", 3, Opt::kXs},
    {"/XC", 2, Opt::kXc},
    {"/DUMP", 5, Opt::kDump},
    {"/XBLANKS", 7, Opt::kXblanks},
    {"/DIBUFS", 6, Opt::kDibufs},
    {"/REL11", 5, Opt::kRel11},
    {"/GLOSSARY", 5, Opt::kGlossary},
    {"/FGLOSSARY", 5, Opt::kFglossary},
    {"/GETPOOL", 4, Opt::kGetpool},
};

constexpr int kMinGlossaryRequest = 128;
constexpr int kMinFreeGlossary = 256;

constexpr std::string_view kUsage =
    "syntax:\n"
    "NALO {@}PRGfile {NAXfile {LSTfile}} {/L} {/DB/XDB} {/S/XS}{/XC} {/GLOSSARY n}\n"
    "Where:\n"
    "PRGfile  = Path name of .PRG input file\n"
    "@PRGfile = Path name of .NLC control file\n"
    " NAXfile = Path name of SKAV compatable .NAX output file to produce\n"
    "           (PRGfile.NAX used if not specified)\n"
    " LSTfile = Path name of optional compiler listing output file\n"
    "\n"
    "      /L = Display listing to the console\n"
    "     /DB = Insert special debug information in the .NAX file\n"
    "    /XDB = Don't insert special debug information (default)\n"
    "      /S = Search directory for missing procedures (default)\n"
    "     /XS = Don't search for undefined procedures\n"
    "     /XC = Comment lines starting with *@ are NOT comments\n"
    " /GLOS n = Request 'n' additional bytes of glossary space at startup\n"
    "/FGLOS n = Specify min bytes of free glossary before DIBUFs allowed\n"
    "  /DIBUF = Allocate dynamic index buffers from free glossary space\n"
    " /GETP n = Specify # bytes to reserve for the GETPOOL\n"
    "  /REL11 = Generate Release 1.1 compatible .NAX files\n";

}  // namespace

std::string_view UsageText() { return kUsage; }

// Conversion stops at the first character that is not a digit, and text without digits gives 0.
// Values wrap to a signed 16-bit number: "40000" becomes -25536 and "65535" becomes -1.
int ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Masking at every step keeps the product far below the 32-bit limit however many digits
    // follow, and the low 16 bits come out the same as if it were done once at the end.
    value = (value * 10u + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFFu;
  }
  // Negation is done in unsigned arithmetic, where wrapping is defined: 7 becomes 65529, which the
  // final cast turns into -7.
  if (negative) value = (0u - value) & 0xFFFFu;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The caller must pass `conflicts` empty, since under /REL11 any text in it counts as a conflict.
// Switches write straight into `o`, so of /DB and /XDB, or /S and /XS, the later one wins.
ParseOutcome ParseArguments(std::span<const std::string> args, Options& o, std::string& conflicts) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionRow* hit = nullptr;
    for (const OptionRow& row : kOptions) {
      if (WordMatches(a, row.full, row.minimum)) {
        hit = &row;
        break;
      }
    }
    if (hit != nullptr) {
      const bool takes_number =
          hit->opt == Opt::kGlossary || hit->opt == Opt::kFglossary || hit->opt == Opt::kGetpool;
      int n = 0;
      if (takes_number) {
        // A switch that needs a number cannot be the last argument.
        if (i + 1 >= args.size()) return ParseOutcome::kUsage;
        // Advancing `i` here consumes the number, so the loop does not see it again as a file
        // name. The next argument is taken whatever it looks like.
        n = ParseNumber(args[++i]);
      }
      switch (hit->opt) {
        case Opt::kL:
          o.listing_to_console = true;
          break;
        case Opt::kDb:
          o.debug_default = true;
          break;
        case Opt::kXdb:
          o.debug_default = false;
          break;
        case Opt::kS:
          o.search = true;
          break;
        case Opt::kXs:
          o.search = false;
          break;
        case Opt::kXc:
          o.star_at_not_comment = true;
          break;
        case Opt::kDump:
          o.dump = true;
          break;
        case Opt::kXblanks:
          o.no_blanks_before_bracket = true;
          break;
        case Opt::kDibufs:
          o.dynamic_index_buffers = true;
          break;
        case Opt::kRel11:
          o.rel11 = true;
          break;
        case Opt::kGlossary:
          // The test works on the wrapped value, so "/GLOS 40000" is refused as well: it arrives
          // as -25536.
          if (n < kMinGlossaryRequest) return ParseOutcome::kUsage;
          o.glossary_request = n;
          break;
        case Opt::kFglossary:
          // A minimum below 256 counts as not given.
          if (n >= kMinFreeGlossary) o.free_glossary_minimum = n;
          break;
        case Opt::kGetpool:
          // Any value is stored, and -1 cannot be told from the switch being absent.
          o.getpool_size = n;
          break;
      }
      continue;
    }
    // An unknown switch is a mistake; a host path ("/tmp/x/a.prg") has a
    // further "/" or a "." and names a file.
    if (!a.empty() && a[0] == '/' && a.find_first_of("/.", 1) == std::string::npos) {
      return ParseOutcome::kUsage;
    }
    // Source and control file share the first position. Once either is set, a later name starting
    // with "@" is an ordinary output or listing name.
    if (!o.has_source && !o.has_control) {
      if (!a.empty() && a[0] == '@') {
        o.control_name = a.substr(1);
        o.has_control = true;
      } else {
        o.source_name = a;
        o.has_source = true;
      }
    } else if (!o.has_output) {
      o.output_name = a;
      o.has_output = true;
    } else if (!o.has_listing) {
      o.listing_name = a;
      o.has_listing = true;
    } else {
      return ParseOutcome::kUsage;
    }
  }
  if (o.rel11) {
    // All three conflicts are collected before returning, so the user sees them together. The -1
    // comparisons rely on the defaults in Options meaning "not given".
    if (o.dynamic_index_buffers) conflicts += "/DIBUF not allowed when /REL11 specified\n";
    if (o.free_glossary_minimum != -1) conflicts += "/FGLOS not allowed when /REL11 specified\n";
    if (o.getpool_size != -1) conflicts += "/GETPOOL not allowed when /REL11 specified\n";
    if (!conflicts.empty()) return ParseOutcome::kConflict;
  }
  // Switches alone are not enough: something to compile must be named.
  if (!o.has_source && !o.has_control) return ParseOutcome::kUsage;
  return ParseOutcome::kOk;
}

}  // namespace compiler
