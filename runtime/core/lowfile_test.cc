// The low-level files on an in-memory DOS: slots and buffers, the line
// reader and search across window refills (against a whole-file reference),
// line writes, seeks with truncation, block transfers with zero-fill, the
// FB functions and injected DOS faults. Files are checked byte by byte.
#include "runtime/core/lowfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/faulty_dos.h"
#include "platform/dos/memory_dos.h"
#include "runtime/core/errors.h"
#include "runtime/core/lowfile_reference.h"

namespace runtime {
namespace {

using format::ErrorCode;
using platform::DosError;
using platform::DosOp;

constexpr std::uint16_t N(ErrorCode c) { return static_cast<std::uint16_t>(c) & 0x0FFF; }

class FakeHost : public LowFileHost {
 public:
  explicit FakeHost(platform::Dos& d) : dos_(d) {}
  platform::Dos& dos() override { return dos_; }
  std::span<std::uint8_t> pool() override { return std::span(pool_).first(pool_size); }
  void Poll() override { ++polls; }
  bool EscapePending() override { return escape_from_poll >= 0 && polls >= escape_from_poll; }
  ErrorCode MapDos(DosError e) override { return MapDosError(platform::DosErrorNumber(e), true); }

  std::array<std::uint8_t, 17438> pool_{};
  std::size_t pool_size = 10000;
  int polls = 0;
  int escape_from_poll = -1;

 private:
  platform::Dos& dos_;
};

// Keeps the size of every write, to see the pieces a transfer is made of.
class RecordingDos : public platform::FaultyDos {
 public:
  using FaultyDos::FaultyDos;
  platform::DosResult<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override {
    writes.push_back(data.size());
    return FaultyDos::Write(handle, data);
  }
  std::vector<std::size_t> writes;
};

class LowFileTest : public ::testing::Test {
 protected:
  LowFileTest() : faulty_(dos_), host_(faulty_), files_(line_, host_) {}

  int Open(const std::string& name, int mode, std::optional<std::int64_t> size = {},
           bool create = false) {
    path_ = "C:\\" + name;
    OpenRequest r;
    r.mode = mode;
    r.buffer_size = size;
    r.create = create;
    r.path = path_;
    auto n = files_.Open(r);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : -2;
  }
  std::string Line(int n) {
    std::array<std::uint8_t, 256> out{};
    auto got = files_.LineRead(n, out);
    EXPECT_TRUE(got.ok());
    return std::string(reinterpret_cast<const char*>(out.data()), got.ok() ? *got : 0);
  }
  std::string File(const std::string& name) { return dos_.HostFile('C', name).value_or("<none>"); }
  static std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }

  platform::MemoryDos dos_;
  RecordingDos faulty_;
  FakeHost host_;
  FileLine line_;
  LowFiles files_;
  std::string path_;
};

TEST_F(LowFileTest, SlotsAreTakenFromFiveDown) {
  dos_.PutHostFile('C', "A.TXT", "x");
  EXPECT_EQ(Open("A.TXT", 0), 5);
  EXPECT_EQ(Open("A.TXT", 0), 4);
  EXPECT_EQ(Open("A.TXT", 10), 3);
  EXPECT_EQ(Open("A.TXT", 255, 10), 2);
  EXPECT_EQ(Open("A.TXT", 2), 1);
  EXPECT_FALSE(files_.HasFreeSlot());
  OpenRequest r;
  r.mode = 0;
  r.path = "C:\\A.TXT";
  EXPECT_EQ(files_.Open(r).status().code(), lowfile::kNoSlot);
  files_.Close(4);
  EXPECT_EQ(Open("A.TXT", 0), 4);
  files_.CloseAll();
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(files_.slot(n), nullptr);
  EXPECT_EQ(Open("A.TXT", 0), 5);
}

TEST_F(LowFileTest, OpenFailuresAreRecordedAndGiveMinusOne) {
  const struct {
    const char* what;
    int mode;
    std::optional<std::int64_t> size;
    std::uint16_t error;
  } kCases[] = {
      {"missing file", 10, {}, 1},
      {"buffer-only without a size", 255, {}, 1234},
      {"no room in the pool", 255, 9000, 43},
      {"larger than any pool", 0, 70000, 43},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open("NONE.TXT", c.mode, c.size), -1);
    EXPECT_EQ(files_.Error(std::nullopt), c.error);
    EXPECT_TRUE(files_.HasFreeSlot());
    EXPECT_EQ(files_.slot(5), nullptr);
  }
}

TEST_F(LowFileTest, BufferSizesAndFmaxlen) {
  dos_.PutHostFile('C', "A.TXT", "x");
  // Pool region 10000, reserve 1004: 8996 free, FMAXLEN 8960.
  EXPECT_EQ(files_.MaxLength(), 8960u);
  const struct {
    int mode;
    std::int64_t size;
    std::int32_t len;
  } kCases[] = {{10, 700, 512}, {12, 100, 256}, {11, 256, 256}, {0, 1, 1}, {255, 1000, 1000}};
  std::vector<int> opened;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    const int n = Open("A.TXT", c.mode, c.size);
    ASSERT_GT(n, 0);
    EXPECT_EQ(files_.Length(n), c.len);
    opened.push_back(n);
  }
  EXPECT_EQ(files_.MaxLength(), (8996u - 512 - 256 - 256 - 1 - 1000) / 256 * 256);
  // Freeing a buffer in the middle leaves a gap that is used again.
  files_.Close(opened[1]);
  const int again = Open("A.TXT", 10, 256);
  EXPECT_EQ(files_.slot(again)->buffer, 512);
  // Buffers never overlap.
  for (int a = 1; a <= 5; ++a)
    for (int b = a + 1; b <= 5; ++b) {
      const LowFileSlot* x = files_.slot(a);
      const LowFileSlot* y = files_.slot(b);
      if (x == nullptr || y == nullptr) continue;
      EXPECT_TRUE(x->buffer + x->buffer_size <= y->buffer ||
                  y->buffer + y->buffer_size <= x->buffer);
    }
  // The default buffer: FLEN 0; a bad number -1.
  files_.CloseAll();
  EXPECT_EQ(files_.Length(Open("A.TXT", 10)), 0);
  EXPECT_EQ(files_.Length(3), -1);
  EXPECT_EQ(files_.Length(9), -1);
  // A line buffer starts zero-filled.
  host_.pool_.fill(0xEE);
  const int z = Open("A.TXT", 12, 256);
  for (std::uint8_t b : host_.pool().subspan(files_.slot(z)->buffer, 256)) ASSERT_EQ(b, 0);
}

TEST_F(LowFileTest, LineReadReturnsLineEndsAndEndOfFile) {
  const struct {
    const char* file;
    std::vector<std::string> lines;
  } kCases[] = {
      {"AB\r\nC", {"AB\r\n", "C"}},
      {"A\n\rB\n", {"A\n\r", "B\n"}},
      {"A\r\rB", {"A\r", "\r", "B"}},
      {"AB\x1A"
       "CD\r\n",
       {"AB"}},
      {"\x1A", {}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    dos_.PutHostFile('C', "L.TXT", c.file);
    const int n = Open("L.TXT", 10);
    for (const std::string& want : c.lines) {
      EXPECT_EQ(Line(n), want);
      EXPECT_EQ(files_.Error(n), 0);
    }
    EXPECT_EQ(Line(n), "");
    EXPECT_EQ(files_.Error(n), 1001);
    EXPECT_EQ(files_.Error(std::nullopt), 1001);
    files_.Close(n);
  }
  // A long line comes in pieces of 254.
  dos_.PutHostFile('C', "L.TXT", std::string(300, 'x') + "\r\nY");
  const int n = Open("L.TXT", 10, 1024);
  EXPECT_EQ(Line(n), std::string(254, 'x'));
  EXPECT_EQ(Line(n), std::string(46, 'x') + "\r\n");
  EXPECT_EQ(Line(n), "Y");
}

// Lines of every length around the window sizes, read through the default
// buffer and buffers of their own: the same pieces as the whole-file reader.
TEST_F(LowFileTest, LineReadAcrossRefillsMatchesReference) {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    text += std::string(static_cast<std::size_t>((i * 37) % 300), static_cast<char>('a' + i % 26));
    text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\n\r";
  }
  dos_.PutHostFile('C', "W.TXT", text);
  for (std::optional<std::int64_t> size :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(256),
        std::optional<std::int64_t>(512), std::optional<std::int64_t>(768),
        std::optional<std::int64_t>(2048)}) {
    SCOPED_TRACE(size.value_or(0));
    const int n = Open("W.TXT", 12, size);
    std::size_t pos = 0;
    for (;;) {
      const std::string want = reference::NextLine(text, pos);
      ASSERT_EQ(Line(n), want);
      if (want.empty()) break;
      ASSERT_EQ(files_.slot(n)->position, pos);
    }
    files_.Close(n);
  }
}

TEST_F(LowFileTest, LineFindColumnsLineStartsAndRefills) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
  text += std::string(250, '.') + "needle at the end\r\n";
  dos_.PutHostFile('C', "F.TXT", text);
  const struct {
    const char* what;
    std::string needle;
    bool fold;
  } kCases[] = {
      {"first line", "of the", false},
      {"later line", "line 17", false},
      {"folded", "LINE 33 OF", true},
      {"not folded", "LINE 33 OF", false},
      {"long line, look-back cut", "needle", false},
      {"across every window", "d at the end\r\n", false},
  };
  for (std::optional<std::int64_t> size :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(256),
        std::optional<std::int64_t>(768)}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + " buffer " + std::to_string(size.value_or(0)));
      const int n = Open("F.TXT", 10, size);
      auto col = files_.LineFind(n, Bytes(c.needle), c.fold);
      ASSERT_TRUE(col.ok());
      const reference::Found want = reference::Find(text, 0, c.needle, c.fold);
      EXPECT_EQ(*col, want.column);
      EXPECT_EQ(files_.slot(n)->position, want.position);
      EXPECT_EQ(files_.Error(n), want.column == 0 ? 1001 : 0);
      // A second search from the found line start finds the same match.
      if (want.column != 0) {
        auto again = files_.LineFind(n, Bytes(c.needle), c.fold);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, want.column);
      }
      files_.Close(n);
    }
  }
  // "needle" stands 250 bytes into its line: the look-back of 248 bytes
  // finds no line end, so the line starts 248 bytes before the match.
  EXPECT_EQ(reference::Find(text, 0, "needle", false).column, 249);
}

TEST_F(LowFileTest, EscapeEndsASearchWhereItStopped) {
  dos_.PutHostFile('C', "E.TXT", std::string(5000, 'z') + "hit");
  const int n = Open("E.TXT", 10, 256);
  host_.escape_from_poll = 3;
  auto col = files_.LineFind(n, Bytes("hit"), false);
  ASSERT_TRUE(col.ok());
  EXPECT_EQ(*col, 0);
  EXPECT_EQ(files_.Error(n), 1001);
  const std::uint32_t stopped = files_.slot(n)->position;
  EXPECT_GT(stopped, 0u);
  EXPECT_LT(stopped, 5000u);
  host_.escape_from_poll = -1;
  col = files_.LineFind(n, Bytes("hit"), false);
  ASSERT_TRUE(col.ok());
  EXPECT_EQ(*col, 252);  // the line is taken to start 251 bytes before
}

TEST_F(LowFileTest, LineWritesAndTheirFile) {
  // Mode 11 appends at the end; text is written exactly as given.
  dos_.PutHostFile('C', "O.TXT", "old\r\n");
  int n = Open("O.TXT", 11, 256);
  for (const char* t : {"one", "\r\n", "two\r\n"}) {
    auto c = files_.LineWrite(n, Bytes(t));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(*c, std::string_view(t).size());
  }
  EXPECT_EQ(File("O.TXT"), "old\r\n");        // still in the window
  ASSERT_TRUE(files_.LineWrite(n, {}).ok());  // an empty text writes it out
  EXPECT_EQ(File("O.TXT"), "old\r\none\r\ntwo\r\n");
  // Many lines through a 256-byte window, then closed.
  std::string want = File("O.TXT");
  for (int i = 0; i < 100; ++i) {
    const std::string t = "row " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(files_.LineWrite(n, Bytes(t)).ok());
    want += t;
  }
  files_.Close(n);
  EXPECT_EQ(File("O.TXT"), want);
  // The default buffer writes after every line.
  n = Open("O.TXT", 13);
  ASSERT_TRUE(files_.LineWrite(n, Bytes("tail")).ok());
  EXPECT_EQ(File("O.TXT"), want + "tail");
  // Read and write in mode 12: overwrite in the middle, read on.
  files_.Close(n);
  dos_.PutHostFile('C', "M.TXT", "aaaa\r\nbbbb\r\ncccc\r\n");
  n = Open("M.TXT", 12, 1024);
  EXPECT_EQ(Line(n), "aaaa\r\n");
  ASSERT_TRUE(files_.LineWrite(n, Bytes("BB")).ok());
  EXPECT_EQ(Line(n), "bb\r\n");
  files_.Close(n);
  EXPECT_EQ(File("M.TXT"), "aaaa\r\nBBbb\r\ncccc\r\n");
  // Modes that do not allow the operation.
  n = Open("M.TXT", 10);
  EXPECT_EQ(files_.LineWrite(n, Bytes("x")).status().code(), lowfile::kWrongMode);
  const int w = Open("M.TXT", 11);
  std::array<std::uint8_t, 256> out{};
  EXPECT_EQ(files_.LineRead(w, out).status().code(), lowfile::kWrongMode);
  EXPECT_EQ(files_.LineFind(w, Bytes("x"), false).status().code(), lowfile::kWrongMode);
  const int b = Open("M.TXT", 2);
  EXPECT_EQ(files_.LineRead(b, out).status().code(), lowfile::kWrongMode);
  EXPECT_EQ(files_.LineRead(1, out).status().code(), lowfile::kBadNumber);
}

// Files opened at their end append: two openers of one log (two lines
// logging their calls at once) keep every line, whichever writes out
// first, in every mode that opens at the end. A seek ends appending.
TEST_F(LowFileTest, FilesOpenedAtTheEndKeepWhatOthersAppend) {
  auto write = [&](int n, const std::string& t) {
    ASSERT_TRUE(files_.LineWrite(n, Bytes(t)).ok());
  };
  dos_.PutHostFile('C', "LOG.TXT", "old\r\n");
  // Own buffers: both hold their text until closed.
  int a = Open("LOG.TXT", 11, 256);
  int b = Open("LOG.TXT", 11, 256);
  write(a, "a1\r\n");
  write(b, "b1\r\n");
  files_.Close(a);
  files_.Close(b);
  EXPECT_EQ(File("LOG.TXT"), "old\r\na1\r\nb1\r\n");
  // The default buffer writes every text at once; a read-write file with a
  // window aligned on 512 (mode 13, 1024 bytes) writes at its close.
  a = Open("LOG.TXT", 11);
  b = Open("LOG.TXT", 13, 1024);
  const int c = Open("LOG.TXT", 13);
  write(b, "b2\r\n");
  write(a, "a2\r\n");
  write(c, "c2\r\n");
  write(a, "a3\r\n");
  files_.Close(b);
  EXPECT_EQ(File("LOG.TXT"), "old\r\na1\r\nb1\r\na2\r\nc2\r\na3\r\nb2\r\n");
  files_.CloseAll();
  // Windows that fill up and go out between the other's writes: every
  // text once, whole.
  dos_.PutHostFile('C', "LOG.TXT", "");
  a = Open("LOG.TXT", 11, 256);
  b = Open("LOG.TXT", 11, 256);
  std::vector<std::string> want;
  for (int i = 0; i < 60; ++i) {
    const std::string ta =
        "a" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 9), '.');
    const std::string tb = "b" + std::to_string(i);
    write(a, ta + "\r\n");
    write(b, tb + "\r\n");
    want.push_back(ta);
    want.push_back(tb);
  }
  files_.CloseAll();
  std::vector<std::string> got;
  const std::string log = File("LOG.TXT");
  for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
    got.push_back(log.substr(at, end - at));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // Block mode (modes 1 and 3) writes at once, after the other's bytes.
  dos_.PutHostFile('C', "B.BIN", "start");
  a = Open("B.BIN", 1, 4);
  b = Open("B.BIN", 3, 4);
  for (const auto& [n, t] : {std::pair{a, "AAAA"}, {b, "BB"}, {a, "aa"}}) {
    ASSERT_TRUE(files_.BlockWrite(n, Bytes(t), 1, {}).ok());
  }
  EXPECT_EQ(File("B.BIN"), "startAAAABBaa");
  EXPECT_EQ(files_.slot(a)->position, 13u);
  // After a seek the file writes where it was placed, appended text and all.
  ASSERT_TRUE(files_.Seek(b, 0, 0).ok());
  ASSERT_TRUE(files_.BlockWrite(b, Bytes("S"), 1, {}).ok());
  EXPECT_EQ(File("B.BIN"), "StartAAAABBaa");
  files_.CloseAll();
  dos_.PutHostFile('C', "LOG.TXT", "old\r\n");
  a = Open("LOG.TXT", 13, 512);
  b = Open("LOG.TXT", 11);
  write(a, "a\r\n");
  write(b, "b\r\n");
  auto pos = files_.Seek(a, 0, 1);  // the text goes out at the end first
  ASSERT_TRUE(pos.ok());
  EXPECT_EQ(*pos, 11u);
  EXPECT_EQ(File("LOG.TXT"), "old\r\nb\r\na\r\n");
  ASSERT_TRUE(files_.Seek(a, 0, 0).ok());
  write(a, "O");
  write(b, "c\r\n");
  files_.CloseAll();
  EXPECT_EQ(File("LOG.TXT"), "Old\r\nb\r\na\r\nc\r\n");
}

TEST_F(LowFileTest, SeekOriginsTruncationAndErrors) {
  dos_.PutHostFile('C', "S.TXT", "0123456789");
  const int n = Open("S.TXT", 2);
  const struct {
    std::int64_t offset;
    int origin;
    std::int64_t want;  // position, or -code
  } kCases[] = {
      {4, 0, 4},     {3, 1, 7},     {-2, 2, 8}, {-1, 0, -75}, {-20, 1, -75},
      {0, 3, -1232}, {0, 9, -1232}, {5, 1, 13}, {0, 2, 10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
    auto p = files_.Seek(n, c.offset, c.origin);
    if (c.want < 0) {
      EXPECT_EQ(N(p.status().code()), -c.want);
    } else {
      ASSERT_TRUE(p.ok());
      EXPECT_EQ(*p, c.want);
    }
  }
  // Origins 10 to 12 cut or extend the file.
  ASSERT_TRUE(files_.Seek(n, -4, 12).ok());
  EXPECT_EQ(File("S.TXT"), "012345");
  ASSERT_TRUE(files_.Seek(n, 2, 11).ok());
  EXPECT_EQ(File("S.TXT"), std::string("012345\0\0", 8));
  ASSERT_TRUE(files_.Seek(n, 0, 10).ok());
  EXPECT_EQ(File("S.TXT"), "");
  // Truncation needs write access; 0 to 2 need read access in line mode.
  dos_.PutHostFile('C', "T.TXT", "abc\x1A\x1A");
  const int r = Open("T.TXT", 10);
  EXPECT_EQ(files_.Seek(r, 0, 10).status().code(), lowfile::kWrongMode);
  auto end = files_.Seek(r, 0, 2);  // the end of a text file is its 0x1A
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, 3u);
  const int w = Open("T.TXT", 11);
  EXPECT_EQ(files_.Seek(w, 0, 0).status().code(), lowfile::kWrongMode);
  // A line window with unwritten data is written out before the cut.
  ASSERT_TRUE(files_.LineWrite(w, Bytes("XY")).ok());
  ASSERT_TRUE(files_.Seek(w, -1, 12).ok());
  files_.Close(w);
  EXPECT_EQ(File("T.TXT"), "abc\x1A\x1AX");
  EXPECT_EQ(files_.Seek(1, 0, 0).status().code(), lowfile::kBadNumber);
}

TEST_F(LowFileTest, BlockTransfers) {
  dos_.PutHostFile('C', "B.BIN", "ABCDEFGHIJ");
  const int n = Open("B.BIN", 2, 4);
  auto buf = files_.OwnBuffer(n);
  ASSERT_TRUE(buf.ok());
  // Read: count bounded by the room; the position advances by the count.
  const struct {
    std::int64_t start;
    std::optional<std::int64_t> count;
    std::uint32_t got;
    std::uint32_t position;
    std::string buffer;
  } kReads[] = {
      {1, {}, 4, 4, "ABCD"},   // to the buffer's end
      {3, 5, 2, 9, "ABEF"},    // room 2, position + 5
      {0, 1, 1, 10, "JBEF"},   // start 0 counts as 1
      {1, {}, 0, 14, "JBEF"},  // nothing at the end: 1001 recorded
  };
  for (const auto& r : kReads) {
    SCOPED_TRACE(r.position);
    auto got = files_.BlockRead(n, *buf, r.start, r.count);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, r.got);
    EXPECT_EQ(files_.slot(n)->position, r.position);
    EXPECT_EQ(std::string(buf->begin(), buf->end()), r.buffer);
  }
  EXPECT_EQ(files_.Error(n), 1001);
  EXPECT_EQ(files_.BlockRead(n, *buf, -1, {}).status().code(), lowfile::kOutOfRange);
  // Write: past the buffer, zero bytes.
  ASSERT_TRUE(files_.Seek(n, 2, 0).ok());
  auto put = files_.BlockWrite(n, *buf, 3, 5);
  ASSERT_TRUE(put.ok());
  EXPECT_EQ(*put, 5u);
  EXPECT_EQ(File("B.BIN"), std::string("ABEF\0\0\0HIJ", 10));
  // A long zero run crosses 512-byte boundaries.
  ASSERT_TRUE(files_.Seek(n, 0, 10).ok());
  ASSERT_TRUE(files_.Seek(n, 500, 0).ok());
  faulty_.writes.clear();
  ASSERT_TRUE(files_.BlockWrite(n, Bytes("xy"), 1, 1100).ok());
  EXPECT_EQ(faulty_.writes, (std::vector<std::size_t>{2, 10, 512, 512, 64}));
  EXPECT_EQ(File("B.BIN"), std::string(500, '\0') + "xy" + std::string(1098, '\0'));
  EXPECT_EQ(files_.slot(n)->position, 1600u);
  // Count 0 writes nothing.
  ASSERT_TRUE(files_.BlockWrite(n, *buf, 1, 0).ok());
  EXPECT_EQ(File("B.BIN").size(), 1600u);
  // Modes.
  const int r = Open("B.BIN", 0, 4);
  EXPECT_EQ(files_.BlockWrite(r, *buf, 1, {}).status().code(), lowfile::kWrongMode);
  const int w = Open("B.BIN", 1, 4);
  EXPECT_EQ(files_.BlockRead(w, *buf, 1, {}).status().code(), lowfile::kWrongMode);
  EXPECT_EQ(files_.slot(w)->position, 1600u);  // mode 1 opens at the end
}

TEST_F(LowFileTest, BufferFunctions) {
  const int n = Open("", 255, 10);
  const int m = Open("", 255, 4);
  auto text = [&](int f) {
    auto b = files_.OwnBuffer(f);
    return std::string(b->begin(), b->end());
  };
  using R = format::Result<std::int64_t>;
  auto v = [](const R& r) { return r.ok() ? *r : -1000 - static_cast<int>(r.status().code()); };
  EXPECT_EQ(v(files_.Fill(n, 1, Bytes("AB"), 3)), 7);
  EXPECT_EQ(text(n), std::string("ABABAB\0\0\0\0", 10));
  EXPECT_EQ(v(files_.Fill(n, 0, Bytes("-"), {})), 11);
  EXPECT_EQ(text(n), "----------");
  EXPECT_EQ(v(files_.Fill(n, 9, Bytes("xyz"), {})), 11);  // the last copy cut
  EXPECT_EQ(text(n), "--------xy");
  EXPECT_EQ(v(files_.Fill(n, 3, {}, 2)), 5);  // no text: zero bytes
  EXPECT_EQ(text(n), std::string("--\0\0----xy", 10));
  EXPECT_EQ(v(files_.Fill(n, 4, Bytes("q"), 0)), 4);
  EXPECT_EQ(v(files_.Fill(n, 11, Bytes("q"), {})), 11);
  EXPECT_EQ(v(files_.Insert(n, 1, Bytes("hello"), {})), 6);
  EXPECT_EQ(v(files_.Insert(n, 8, Bytes("abcd"), {})), -1);  // the part that fits is written
  EXPECT_EQ(text(n), "hello--abc");
  EXPECT_EQ(v(files_.Insert(n, 2, Bytes("XYZ"), 1)), 3);
  EXPECT_EQ(v(files_.Insert(n, 11, Bytes("X"), {})), -1);
  auto ex = files_.Extract(n, 1, 3);
  EXPECT_EQ(std::string(ex->begin(), ex->end()), "hXl");
  ex = files_.Extract(n, 8, {});
  EXPECT_EQ(std::string(ex->begin(), ex->end()), "abc");
  EXPECT_TRUE(files_.Extract(n, 11, {})->empty());
  EXPECT_EQ(files_.Extract(n, -1, {}).status().code(), lowfile::kOutOfRange);
  // Moves, overlapping too.
  EXPECT_EQ(v(files_.Move(n, 3, n, 1, 5)), 8);
  EXPECT_EQ(text(n), "hXhXlloabc");
  EXPECT_EQ(v(files_.Move(m, 1, n, 1, {})), -1);  // cut at the target's end
  EXPECT_EQ(text(m), "hXhX");
  EXPECT_EQ(v(files_.Move(m, 2, n, 11, {})), 2);  // source start past its end
  EXPECT_EQ(v(files_.Move(m, 5, n, 1, 1)), -1);   // target start past its end
  EXPECT_EQ(v(files_.Move(m, 2, n, 9, {})), 4);
  EXPECT_EQ(text(m), "hbcX");
  // Files without a buffer of their own, numbers that are not open.
  dos_.PutHostFile('C', "A.TXT", "x");
  const int d = Open("A.TXT", 0);
  const int l = Open("A.TXT", 10, 256);
  EXPECT_EQ(files_.Fill(d, 1, {}, {}).status().code(), lowfile::kNoOwnBuffer);
  EXPECT_EQ(files_.Extract(l, 1, {}).status().code(), lowfile::kNoOwnBuffer);
  files_.Close(l);
  EXPECT_EQ(files_.Insert(l, 1, Bytes("x"), {}).status().code(), lowfile::kBadNumber);
  EXPECT_EQ(files_.Move(n, 1, 0, 1, {}).status().code(), lowfile::kBadNumber);
  EXPECT_EQ(files_.Error(0), 1231);
  EXPECT_EQ(files_.Error(6), 1231);
}

TEST_F(LowFileTest, DosFaults) {
  dos_.PutHostFile('C', "D.TXT", "line one\r\nline two\r\n");
  // A failing read: recorded, empty results, the command goes on.
  int n = Open("D.TXT", 10, 256);
  faulty_.FailNth(DosOp::kRead, 1, DosError::kGeneralFailure);
  EXPECT_EQ(Line(n), "");
  EXPECT_EQ(files_.Error(n), N(MapDosError(31, true)));
  EXPECT_EQ(Line(n), "line one\r\n");
  EXPECT_EQ(files_.Error(n), 0);
  files_.Close(n);
  // A failing search read: -1 and the code recorded.
  n = Open("D.TXT", 10, 256);
  faulty_.FailNth(DosOp::kRead, 1, DosError::kGeneralFailure);
  auto col = files_.LineFind(n, Bytes("two"), false);
  ASSERT_TRUE(col.ok());
  EXPECT_EQ(*col, -1);
  EXPECT_EQ(files_.Error(n), N(MapDosError(31, true)));
  files_.Close(n);
  // A line write on the default buffer that the disk takes in part.
  n = Open("D.TXT", 13);
  faulty_.Add({DosOp::kWrite, DosError::kOk, 1, {}, 2});
  auto c = files_.LineWrite(n, Bytes("more"));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*c, 0u);
  EXPECT_EQ(files_.Error(n), N(lowfile::kShortWrite));
  files_.Close(n);
  // A failing block write stops the command and is recorded.
  n = Open("D.TXT", 3, 8);
  faulty_.FailNth(DosOp::kWrite, 1, DosError::kAccessDenied);
  EXPECT_EQ(files_.BlockWrite(n, Bytes("abc"), 1, {}).status().code(), MapDosError(5, true));
  EXPECT_EQ(files_.Error(n), N(MapDosError(5, true)));
  // A failing close is recorded only; the slot is free.
  faulty_.FailNth(DosOp::kClose, 1, DosError::kInvalidHandle);
  files_.Close(n);
  EXPECT_EQ(files_.slot(n), nullptr);
  EXPECT_EQ(files_.Error(std::nullopt), N(MapDosError(6, true)));
  // A failing open: -1 and the mapped code.
  faulty_.FailNth(DosOp::kOpen, 1, DosError::kAccessDenied);
  EXPECT_EQ(Open("D.TXT", 0), -1);
  EXPECT_EQ(files_.Error(std::nullopt), N(MapDosError(5, true)));
}

TEST_F(LowFileTest, CreateReplacesAndSetsReadOnly) {
  dos_.PutHostFile('C', "N.TXT", "old contents");
  OpenRequest r;
  r.mode = 13;
  r.create = true;
  r.read_only_attribute = true;
  r.path = "C:\\N.TXT";
  auto n = files_.Open(r);
  ASSERT_TRUE(n.ok());
  ASSERT_GT(*n, 0);
  EXPECT_EQ(File("N.TXT"), "");
  ASSERT_TRUE(files_.LineWrite(*n, Bytes("new")).ok());
  files_.Close(*n);
  EXPECT_EQ(File("N.TXT"), "new");
  auto attributes = dos_.GetAttributes("C:\\N.TXT");
  ASSERT_TRUE(attributes.ok());
  EXPECT_NE(*attributes & platform::attr::kReadOnly, 0);
}

}  // namespace
}  // namespace runtime
