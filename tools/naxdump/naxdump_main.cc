// naxdump: prints a compiled program file or a pass-1 temp file as text.
//   naxdump [--compiled | --pass1] FILE
// Exit codes: 0 sound file, 1 damage or problems found (described on
// stderr, the dump stops at damage), 2 bad command line or unreadable file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/naxdump/dump.h"

namespace {

constexpr const char* kUsage =
    "usage: naxdump [--compiled | --pass1] FILE\n"
    "Prints a compiled program file (.NAX) or the compiler's pass-1 temp file\n"
    "as text: header fields, global glossary entries, the procedure table and\n"
    "every instruction record with its sections and operand expressions.\n"
    "\n"
    "  --compiled  read FILE as a compiled program file\n"
    "  --pass1     read FILE as a pass-1 temp file\n"
    "              (default: a pass-1 temp file when its header says so)\n"
    "  --help      print this text\n"
    "\n"
    "Exit status: 0 sound file, 1 damaged file (details on stderr),\n"
    "2 bad command line or unreadable file.\n";

// Reads the whole file with stdio, so that a directory or a failing read is
// an error value rather than a stream exception.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::uint8_t buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  tools::DumpForm form = tools::DumpForm::kDetect;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return tools::kDumpSound;
    }
    if (a == "--compiled") {
      form = tools::DumpForm::kCompiled;
    } else if (a == "--pass1") {
      form = tools::DumpForm::kPass1;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "naxdump: unknown option %s\n%s", argv[i], kUsage);
      return tools::kDumpUsage;
    } else if (path != nullptr) {
      std::fprintf(stderr, "naxdump: one file at a time\n%s", kUsage);
      return tools::kDumpUsage;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    std::fputs(kUsage, stderr);
    return tools::kDumpUsage;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    std::fprintf(stderr, "naxdump: %s: cannot read: %s\n", path, std::strerror(errno));
    return tools::kDumpUsage;
  }
  std::string out;
  std::string errors;
  const int rc = tools::DumpFile(bytes, form, out, errors);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::size_t at = 0;
  while (at < errors.size()) {
    const std::size_t nl = errors.find('\n', at);
    const std::size_t end = nl == std::string::npos ? errors.size() : nl;
    std::fprintf(stderr, "naxdump: %s: %.*s\n", path, static_cast<int>(end - at),
                 errors.data() + at);
    at = end + 1;
  }
  return rc;
}
