// ndxcheck: verifies an index file, and with a table, that it holds every
// record's key once (once per distinct key for UNIQUE) and nothing else.
// The table check works for indexes keyed on one field; for other key
// expressions only the index itself is checked.
//   ndxcheck INDEX.NDX [TABLE.DBF]
// Exit status: 0 sound, 1 damaged or not matching, 2 usage or unreadable.
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/data/key_of_record.h"
#include "runtime/data/ndx_check.h"
#include "runtime/data/tool_file.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("usage: ndxcheck INDEX.NDX [TABLE.DBF]\n");
    return 0;
  }
  using namespace runtime::data;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ndxcheck INDEX.NDX [TABLE.DBF]\n");
    return 2;
  }
  auto index = ReadHostFile(argv[1]);
  if (!index) {
    std::fprintf(stderr, "ndxcheck: cannot read %s\n", argv[1]);
    return 2;
  }
  IndexCheck check = CheckIndexFile(*index);
  if (!check.status.ok()) {
    std::printf("%s: damaged (error %d): %s\n", argv[1], check.status.number(),
                check.problem.c_str());
    return 1;
  }
  std::printf("%s: sound, key \"%s\", %zu keys, %d levels, %d pages in use of %u\n", argv[1],
              check.header.expression.c_str(), check.entries.size(), check.depth, check.pages_used,
              check.header.page_count - 1);
  if (check.split_finished) {
    std::printf("%s: a page split was cut short; read as finished, the next change writes it\n",
                argv[1]);
  }
  if (check.removal_finished) {
    std::printf("%s: a key removal was cut short; read as finished, the next change writes it\n",
                argv[1]);
  }
  if (argc == 3) {
    auto table = ReadHostFile(argv[2]);
    if (!table) {
      std::fprintf(stderr, "ndxcheck: cannot read %s\n", argv[2]);
      return 2;
    }
    std::string field = check.header.expression;
    while (!field.empty() && field.back() == ' ') field.pop_back();
    while (!field.empty() && field.front() == ' ') field.erase(field.begin());
    auto keys = KeysOfTable(*table, check.header, field);
    if (!keys) {
      std::printf("%s: key \"%s\" is not a field of the table: records not compared\n", argv[2],
                  check.header.expression.c_str());
      return 0;
    }
    const std::string diff = CompareWithRecords(check, *keys);
    if (!diff.empty()) {
      std::printf("%s: does not match %s: %s\n", argv[1], argv[2], diff.c_str());
      return 1;
    }
    std::printf("%s: every record of %s present as it should be\n", argv[1], argv[2]);
  }
  return 0;
}
