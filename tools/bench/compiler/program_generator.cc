#include "tools/bench/compiler/program_generator.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace bench {
namespace {

constexpr std::array<std::string_view, 16> kNames = {
    "mname", "mtotal",  "mcount", "answer", "choice", "visits", "amount", "lastcall",
    "city",  "balance", "credit", "mline",  "mflag",  "mdate",  "mtime",  "mkey"};

// A block of ordinary statements and one structure; 85 lines and two
// or three labels, so that 100,000 lines stay within 3000 labels.
void Block(std::string& out, int n) {
  const std::string_view a = kNames[static_cast<std::size_t>(n) % kNames.size()];
  const std::string_view b = kNames[static_cast<std::size_t>(n + 5) % kNames.size()];
  char buf[512];
  auto line = [&out](std::string_view s) {
    out += s;
    out += "\r\n";
  };
  line("* --- caller record handling ---");
  line("SELECT 1");
  line("USE callers INDEX callname");
  std::snprintf(buf, sizeof buf, "SEEK UPPER(TRIM(%.*s))", static_cast<int>(a.size()), a.data());
  line(buf);
  for (int i = 0; i < 36; ++i) {
    std::snprintf(buf, sizeof buf, "%.*s = %.*s + ROUND(amount * 1.05, 2) - %d  && running total",
                  static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data(), i);
    line(buf);
    std::snprintf(buf, sizeof buf,
                  "@ %d,10 SAY \"Total: \" + STR(%.*s, 10, 2) GET answer PICTURE \"!\"", i % 20 + 2,
                  static_cast<int>(a.size()), a.data());
    line(buf);
  }
  line("REPLACE visits WITH visits + 1, lastcall WITH DATE()");
  line("? \"Welcome back, \" + TRIM(mname) + \"! You have called \" + ;");
  line("  LTRIM(STR(visits)) + \" times.\"");
  switch (n % 3) {
    case 0:
      line("IF FOUND() .AND. .NOT. DELETED()");
      line("   ? \"Your balance is\", balance");
      line("ELSE");
      line("   APPEND BLANK");
      line("   REPLACE name WITH mname, city WITH UPPER(city)");
      line("ENDIF");
      break;
    case 1:
      line("mcount = 0");
      line("DO WHILE mcount < 10 .AND. .NOT. EOF()");
      line("   ? SUBSTR(mline, mcount + 1, 40)");
      line("   mcount = mcount + 1");
      line("   SKIP");
      line("ENDDO");
      break;
    default:
      line("DO CASE");
      line("CASE choice = \"A\"");
      line("   DO showall WITH mname, 1");
      line("OTHERWISE");
      line("   ? \"Unknown choice: \" + choice");
      line("ENDCASE");
      break;
  }
}

}  // namespace

std::string GenerateProgram(int lines) {
  std::string out;
  out.reserve(static_cast<std::size_t>(lines) * 48);
  int written = 0;
  int blocks = 0;
  int procedures = 0;
  constexpr int kBlockLines = 85;
  constexpr int kLinesPerProcedure = 640;
  out += "SET TALK OFF\r\nmtotal = 0\r\nchoice = \"A\"\r\n";
  written = 3;
  while (written + kBlockLines + 2 <= lines) {
    if (written / kLinesPerProcedure > procedures && procedures < 150) {
      ++procedures;
      char buf[64];
      std::snprintf(buf, sizeof buf, "PROCEDURE proc%d\r\nPARAMETERS mname, mkey\r\n", procedures);
      out += buf;
      written += 2;
    }
    Block(out, blocks++);
    written += kBlockLines;
  }
  out += "PROCEDURE showall\r\nPARAMETERS who, how\r\n";
  written += 2;
  while (written < lines) {
    out += "? who, how\r\n";
    ++written;
  }
  return out;
}

}  // namespace bench
