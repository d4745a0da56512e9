// Times the memo editor on the in-memory DOS and a fake terminal: typing
// into a small text (memory) and into the middle of a 60 KB text (work
// file), paging to the end of that text and back, and printing it word-
// wrapped. Prints the median of five runs of each, with keys per second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/screen/memo_print.h"
#include "tests/editor/editor_fixture.h"

namespace {

std::string LongText(std::size_t bytes) {
  std::string t;
  for (int i = 0; t.size() < bytes; ++i) {
    t += "line " + std::to_string(i) + " of a long memo with some words to wrap around";
    t += i % 3 == 0 ? "\r\n" : " ";
  }
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds for one edit with `keys` on `text`.
double TimeEdit(const std::string& text, const std::string& keys) {
  editor_test::Bench b(80, 24);
  b.PutMemo(text);
  b.host.Keys(keys + "\x17");
  const auto t0 = std::chrono::steady_clock::now();
  auto r = b.Edit();
  const auto t1 = std::chrono::steady_clock::now();
  if (!r.ok()) std::printf("edit failed: %d\n", format::ErrorNumber(r.status().code()));
  return std::chrono::duration<double>(t1 - t0).count();
}

class NullSink : public runtime::screen::OutputSink {
 public:
  format::Status Write(std::string_view bytes) override {
    n += bytes.size();
    return format::Status();
  }
  std::size_t n = 0;
};

}  // namespace

int main() {
  const std::string small = "A short memo\r\nof two lines";
  const std::string big = LongText(60000);
  std::string typing = "\x16";  // insert mode
  for (int i = 0; i < 2000; ++i) typing += i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26);
  std::string to_middle;
  for (int i = 0; i < 40; ++i) to_middle += "\x03";  // PgDn
  std::string paging;
  for (int i = 0; i < 200; ++i) paging += "\x03";
  for (int i = 0; i < 200; ++i) paging += "\x12";

  struct Case {
    const char* name;
    const std::string* text;
    std::string keys;
  } cases[] = {
      {"type 2000 keys, text in memory", &small, typing},
      {"type 2000 keys, 60 KB text in the work file", &big, to_middle + typing},
      {"PgDn x200 then PgUp x200, 60 KB text", &big, paging},
  };
  for (const Case& c : cases) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(TimeEdit(*c.text, c.keys));
    const double m = Median(runs);
    std::printf("%-48s median %8.2f ms  %10.0f keys/s\n", c.name, m * 1e3,
                static_cast<double>(c.keys.size() + 1) / m);
  }
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    NullSink sink;
    const auto t0 = std::chrono::steady_clock::now();
    (void)runtime::screen::PrintMemo(big, 50, 10, 0x8D, sink);
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("%-48s median %8.2f ms  %10.1f MB/s\n", "? of a 60 KB memo, MEMOWIDTH 50",
              Median(runs) * 1e3, static_cast<double>(big.size()) / Median(runs) / 1e6);
  return 0;
}
