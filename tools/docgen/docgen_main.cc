// docgen: writes or checks the generated language reference.
//
//   docgen --write REFERENCE.md MESSAGEFILE   write the reference
//   docgen --check REFERENCE.md MESSAGEFILE   exit 1 when it is out of date
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/docgen/reference.h"

namespace {

// Returns false, with *out untouched, when the file cannot be opened.
bool ReadFile(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 stands for wrong usage or a file that cannot be read or written, so that 1 is left
  // for a reference that is out of date.
  if (argc != 4 ||
      (std::string_view(argv[1]) != "--write" && std::string_view(argv[1]) != "--check")) {
    std::fprintf(stderr, "usage: docgen --write|--check REFERENCE.md MESSAGEFILE\n");
    return 2;
  }
  std::string messages;
  if (!ReadFile(argv[3], &messages)) {
    std::fprintf(stderr, "docgen: cannot read %s\n", argv[3]);
    return 2;
  }
  const std::string want = docgen::Reference(docgen::ParseMessageFile(messages));
  if (std::string_view(argv[1]) == "--write") {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << want;
    // The stream buffers, so a full disk may show only when the bytes are pushed out; flushing
    // before the test catches that.
    if (!out.flush()) {
      std::fprintf(stderr, "docgen: cannot write %s\n", argv[2]);
      return 2;
    }
    return 0;
  }
  std::string have;
  // A reference that cannot be read counts as out of date and gives 1, not 2. The comparison is
  // byte for byte, line ends included.
  if (!ReadFile(argv[2], &have) || have != want) {
    std::fprintf(stderr,
                 "docgen: %s is out of date with the compiler's and the runtime's tables or %s;\n"
                 "regenerate it with: docgen --write %s %s\n",
                 argv[2], argv[3], argv[2], argv[3]);
    return 1;
  }
  return 0;
}
