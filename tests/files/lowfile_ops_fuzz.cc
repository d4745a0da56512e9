// Fuzz target: random operations against reference models. A line-mode
// read/write file (mode 12) takes line reads, writes, seeks, cuts and
// searches, checked against a string holding the whole file; two
// buffer-only files take FBINSERT, FBFILL, FBMOVE and FBEXTRACT with any
// starts and counts, checked against plain byte strings. At the end the
// file on the disk must equal the model byte for byte.
//
// Input: byte 0 the line buffer (default, 256, 512, 768, 1024, 3000),
// bytes 1 and 2 the buffer-only sizes, byte 3 the operation count, then 4
// bytes per operation (kind, a, b, c), then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/memory_dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/lowfile.h"
#include "runtime/core/lowfile_test_host.h"
#include "runtime/core/lowfile_reference.h"

namespace {

using FuzzHost = runtime::testing::PoolLowFileHost<8000>;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and the fuzzer
// records the input as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Starts and counts as a program may give them, out-of-range ones included.
std::int64_t Start(int v) { return v - 3; }
// 250 to 255 leave the count out, the rest give -2 to 247, so negative counts and counts beyond a
// 40-byte buffer both occur.
std::optional<std::int64_t> Count(int v) {
  if (v >= 250) return std::nullopt;
  return v - 2;
}

// The FB functions on the model.
std::int64_t ModelInsert(std::string& buf, std::int64_t s, const std::string& t,
                         std::optional<std::int64_t> count) {
  if (s == 0) s = 1;
  const auto size = static_cast<std::int64_t>(buf.size());
  if (s > size) return -1;
  const std::int64_t k = std::min(count.value_or(static_cast<std::int64_t>(t.size())),
                                  static_cast<std::int64_t>(t.size()));
  const std::int64_t room = size - s + 1;
  // Writes what fits even when the text is too long, and then reports -1. With a buffer of 10, s =
  // 9 and 3 bytes to insert, room is 2: bytes 9 and 10 change and the result is -1. With 2 bytes
  // it is 11, one past the end.
  for (std::int64_t i = 0; i < std::min(k, room); ++i)
    buf[static_cast<std::size_t>(s - 1 + i)] = t[static_cast<std::size_t>(i)];
  return k > room ? -1 : s + k;
}
std::int64_t ModelFill(std::string& buf, std::int64_t s, const std::string& t,
                       std::optional<std::int64_t> count) {
  if (s == 0) s = 1;
  const auto size = static_cast<std::int64_t>(buf.size());
  // A start past the end gives size + 1 here, where ModelInsert gives -1.
  if (s > size) return size + 1;
  const std::int64_t room = size - s + 1;
  std::int64_t n = 0;
  if (t.size() <= 1) {
    n = std::min(count.value_or(room), room);
  } else {
    const auto len = static_cast<std::int64_t>(t.size());
    // For a longer text the count is in repetitions, not bytes: 3 characters, count 4 and room 10
    // give min(12, 10) = 10, so the last repetition is cut short.
    n = count ? std::min(*count * len, room) : room;
  }
  for (std::int64_t i = 0; i < n; ++i)
    buf[static_cast<std::size_t>(s - 1 + i)] =
        t.empty() ? '\0' : t[static_cast<std::size_t>(i) % t.size()];
  return s + n;
}
std::int64_t ModelMove(std::string& to, std::int64_t ts, const std::string& from_in,
                       std::int64_t ss, std::optional<std::int64_t> count) {
  const std::string from = from_in;  // a copy: the move may overlap
  if (ts == 0) ts = 1;
  if (ss == 0) ss = 1;
  const auto tsize = static_cast<std::int64_t>(to.size());
  const auto ssize = static_cast<std::int64_t>(from.size());
  // Tested before the target: with both starts past their ends the result is ts, not -1.
  if (ss > ssize) return ts;
  if (ts > tsize) return -1;
  const std::int64_t k = std::min(count.value_or(ssize - ss + 1), ssize - ss + 1);
  const std::int64_t room = tsize - ts + 1;
  for (std::int64_t i = 0; i < std::min(k, room); ++i)
    to[static_cast<std::size_t>(ts - 1 + i)] = from[static_cast<std::size_t>(ss - 1 + i)];
  return k > room ? -1 : ts + k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static constexpr std::int64_t kSizes[] = {0, 256, 512, 768, 1024, 3000};
  const std::int64_t line_buffer = kSizes[data[0] % 6];
  const std::size_t ops = data[3] % 80;
  if (size < 4 + 4 * ops) return 0;
  const std::uint8_t* op = data + 4;
  std::string file(reinterpret_cast<const char*>(data + 4 + 4 * ops), size - 4 - 4 * ops);

  platform::MemoryDos dos;
  dos.PutHostFile('C', "F.TXT", file);
  FuzzHost host(dos);
  runtime::FileLine line;
  runtime::LowFiles files(line, host);
  runtime::OpenRequest r;
  r.mode = 12;
  if (line_buffer != 0) r.buffer_size = line_buffer;
  r.path = "C:\\F.TXT";
  Check(files.Open(r).ok() && files.slot(5) != nullptr);
  std::string model[2];
  for (int i = 0; i < 2; ++i) {
    runtime::OpenRequest b;
    b.mode = 255;
    b.buffer_size = data[1 + i] % 40 + 1;
    auto n = files.Open(b);
    // The line file got number 5 above and these get 4 and 3, so model[i] mirrors file 4 - i. The
    // operations below rely on that pairing.
    Check(n.ok() && *n == 4 - i);
    model[i].assign(static_cast<std::size_t>(*b.buffer_size), '\0');
  }

  std::size_t pos = 0;
  for (std::size_t i = 0; i < ops; ++i, op += 4) {
    const int a = op[1], b = op[2], c = op[3];
    // One character repeated 0 to 11 times. The choice holds line ends, 0x1A and letters in both
    // cases, which matter to line reads, the seek from the end and folded searches.
    const std::string text(static_cast<std::size_t>(a % 12),
                           static_cast<char>("ab\r\nAB\x1A"[c % 7]));
    switch (op[0] % 9) {
      case 0: {
        std::array<std::uint8_t, 256> out{};
        auto got = files.LineRead(5, out);
        Check(got.ok());
        // NextLine moves pos itself; nothing else in this case does, and the check after the
        // switch compares it.
        const std::string want = runtime::reference::NextLine(file, pos);
        Check(std::string(reinterpret_cast<const char*>(out.data()), *got) == want);
        break;
      }
      case 1: {
        auto n = files.LineWrite(5, Bytes(text));
        Check(n.ok() && *n == text.size());
        // An empty write must change nothing: with pos past the end, the resize would otherwise
        // lengthen the model.
        if (!text.empty()) {
          // After a seek pos may lie past the end, where replace would throw; the resize fills the
          // gap with zeros. With size 10, pos 15 and 3 bytes, the file grows to 18 and offsets 10
          // to 14 are zero.
          if (file.size() < pos + text.size()) file.resize(pos + text.size(), '\0');
          file.replace(pos, text.size(), text);
          pos += text.size();
        }
        break;
      }
      case 2: {
        const std::size_t to = static_cast<std::size_t>(a * 7 + b) % (file.size() + 20);
        // Mode 10 also sets the file's length to the target, cutting it or padding it with zeros;
        // mode 0 only moves the position.
        auto p = files.Seek(5, static_cast<std::int64_t>(to), (c & 1) != 0 ? 10 : 0);
        Check(p.ok() && *p == to);
        if ((c & 1) != 0) file.resize(to, '\0');
        pos = to;
        break;
      }
      case 3: {
        std::string needle = text.empty() ? std::string("a") : text;
        // A needle from the file itself gives searches that can succeed. Its start lies below the
        // size, so it is not empty, though it may be shorter near the end.
        if (!file.empty() && (c & 0x40) != 0)
          needle = file.substr(static_cast<std::size_t>(b * 31) % file.size(), needle.size());
        const bool fold = (c & 0x80) != 0;
        auto col = files.LineFind(5, Bytes(needle), fold);
        Check(col.ok());
        const runtime::reference::Found want = runtime::reference::Find(file, pos, needle, fold);
        Check(*col == want.column);
        pos = want.position;
        break;
      }
      case 4: {
        auto got = files.Insert(4 - (c & 1), Start(a % 50), Bytes(text), Count(b));
        std::int64_t want = 0;
        // A negative start or count must be refused. The break skips the model, so the buffer
        // comparison after the switch also checks that the refused call wrote nothing.
        if (Start(a % 50) < 0 || (Count(b) && *Count(b) < 0)) {
          Check(!got.ok());
          break;
        }
        want = ModelInsert(model[c & 1], Start(a % 50), text, Count(b));
        Check(got.ok() && *got == want);
        break;
      }
      case 5: {
        const std::string fill = text.substr(0, static_cast<std::size_t>(c % 4));
        auto got = files.Fill(4 - (a & 1), Start(b % 50), Bytes(fill), Count(c));
        if (Start(b % 50) < 0 || (Count(c) && *Count(c) < 0)) {
          Check(!got.ok());
          break;
        }
        Check(got.ok() && *got == ModelFill(model[a & 1], Start(b % 50), fill, Count(c)));
        break;
      }
      case 6: {
        // Target and source may be the same file, so overlapping moves are covered too.
        const int t = a & 1, s = (a >> 1) & 1;
        auto got = files.Move(4 - t, Start(b % 50), 4 - s, Start(c % 50), Count((a * 5) % 256));
        const std::optional<std::int64_t> count = Count((a * 5) % 256);
        if (Start(b % 50) < 0 || Start(c % 50) < 0 || (count && *count < 0)) {
          Check(!got.ok());
          break;
        }
        Check(got.ok() &&
              *got == ModelMove(model[t], Start(b % 50), model[s], Start(c % 50), count));
        break;
      }
      case 7: {
        auto got = files.Extract(4 - (a & 1), Start(b % 50), Count(c));
        if (Start(b % 50) < 0 || (Count(c) && *Count(c) < 0)) {
          Check(!got.ok());
          break;
        }
        const std::string& m = model[a & 1];
        const std::int64_t s = Start(b % 50) == 0 ? 1 : Start(b % 50);
        std::string want;
        // A start past the end wants an empty result, not an error. With the count left out, 1000
        // exceeds the largest buffer of 40 bytes, so substr runs to the end.
        if (s <= static_cast<std::int64_t>(m.size()))
          want = m.substr(static_cast<std::size_t>(s - 1),
                          static_cast<std::size_t>(Count(c).value_or(1000)));
        Check(got.ok() && std::string(got->begin(), got->end()) == want);
        break;
      }
      default: {
        auto p = files.Seek(5, 0, 2);
        const std::size_t from = file.size() > 512 ? file.size() - 512 : 0;
        // With 600 bytes the search starts at 88, so a 0x1A at 50 is passed over and one at 100
        // makes the end 100.
        const std::size_t mark = file.find('\x1A', from);
        const std::size_t end = mark == std::string::npos ? file.size() : mark;
        Check(p.ok() && *p == end);
        pos = end;
        break;
      }
    }
    Check(files.slot(5)->position == pos);
    for (int k = 0; k < 2; ++k) {
      auto own = files.OwnBuffer(4 - k);
      Check(own.ok() && std::string(own->begin(), own->end()) == model[k]);
    }
  }
  // Closing comes before the disk is compared, as written data may still be in the line buffer
  // until then.
  files.CloseAll();
  Check(dos.HostFile('C', "F.TXT").value_or("<none>") == file);
  return 0;
}
