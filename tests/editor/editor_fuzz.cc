// Fuzz target: key sequences into the memo editor. The first bytes choose
// the terminal size and the options; the rest are keys (0 followed by a byte
// is an extended key). A second edit of the field then reads back what the
// first one kept, and the READ's end writes it into the memo file.
#include <cstddef>
#include <cstdint>

#include "tests/editor/editor_fixture.h"

namespace {

class NullTarget : public runtime::screen::MemoTarget {
 public:
  explicit NullTarget(platform::Dos& dos) : dos_(dos) {}
  format::Result<int> OpenMemo(std::uint8_t) override {
    auto h = dos_.Open("C:\\NOTES.DBT", platform::Access::kReadWrite);
    if (!h.ok()) return editor_test::TestDosCode(h.error());
    return *h;
  }
  void CloseMemo(std::uint8_t, int handle) override { (void)dos_.Close(handle); }
  format::Status SetField(std::uint8_t, std::uint16_t, std::uint32_t) override {
    return format::Status();
  }

 private:
  platform::Dos& dos_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0] % 100;
  const int height = 1 + data[1] % 32;
  editor_test::Bench b(width, height);
  b.request.options = static_cast<std::uint16_t>(data[2]);
  std::string text;
  for (int i = 0; i < 1100; ++i) text += static_cast<char>(i % 37 == 0 ? '\r' : 'a' + i % 26);
  b.PutMemo(size % 2 == 0 ? std::string_view("short text\r\nline two") : std::string_view(text));
  for (std::size_t i = 3; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      b.host.Key(-1 - data[++i] % 9);
    } else {
      b.host.Key(data[i]);
    }
  }
  for (int round = 0; round < 2 && b.host.left() > 0; ++round) {
    auto r = b.Edit();
    if (!r.ok() && r.status().code() != editor_test::kOutOfKeys) __builtin_trap();
  }
  // Unless the caller wrote the text into a file with ^K W: the editor lets
  // a caller overwrite any file the name rules allow, the memo file itself
  // included (the sysop can turn ^K W off with NOWFILE), under any name
  // that leads to it ("NOTES.DBTW" is NOTES.DBT: DOS keeps three letters of
  // an extension). Then the memo file is a plain text, and the end of the
  // READ may rightly fail on it.
  bool wrote_file = false;
  for (std::size_t i = 3; i + 1 < size; ++i) {
    const std::uint8_t next = data[i + 1];
    if (data[i] == 11 && (next == 'w' || next == 'W' || next == 23)) wrote_file = true;
  }
  NullTarget target(b.dos);
  const bool ended = runtime::screen::EndReadMemos(b.line, b.ctx, false, target).ok();
  if (wrote_file) {
    b.line.EndProgram();
    return 0;
  }
  if (!ended) __builtin_trap();
  // The memo file stays whole: whole blocks, the next free block at its end,
  // and the last text ends with the mark pair.
  const std::string memo = b.dos.HostFile('C', "NOTES.DBT").value();
  const std::uint32_t next = static_cast<std::uint8_t>(memo[0]) |
                             static_cast<std::uint32_t>(static_cast<std::uint8_t>(memo[1])) << 8;
  if (memo.size() % 512 != 0 || memo.size() != next * 512u) __builtin_trap();
  const std::size_t last = memo.find_last_not_of('\0');
  if (last == std::string::npos || last < 1 || memo[last] != '\x1A' || memo[last - 1] != '\x1A') {
    __builtin_trap();
  }
  b.line.EndProgram();
  return 0;
}
