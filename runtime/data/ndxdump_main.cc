// ndxdump: prints a index (.NDX) file field by field, with the offset and name
// of each header field. Usage: ndxdump FILE
#include <cstdio>
#include <string_view>

#include "runtime/data/data_dump.h"
#include "runtime/data/tool_file.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: ndxdump FILE\n");
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: ndxdump FILE\n");
    return 2;
  }
  auto bytes = runtime::data::ReadHostFile(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "ndxdump: cannot read %s\n", argv[1]);
    return 1;
  }
  std::fputs(runtime::data::DumpIndex(*bytes).c_str(), stdout);
  return 0;
}
