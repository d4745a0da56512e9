// dbfdump: prints a table (.DBF) file field by field, with the offset and name
// of each header field. Usage: dbfdump FILE
#include <cstdio>
#include <string_view>

#include "runtime/data/data_dump.h"
#include "runtime/data/tool_file.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: dbfdump FILE\n");
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: dbfdump FILE\n");
    return 2;
  }
  auto bytes = runtime::data::ReadHostFile(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "dbfdump: cannot read %s\n", argv[1]);
    return 1;
  }
  std::fputs(runtime::data::DumpTable(*bytes).c_str(), stdout);
  return 0;
}
