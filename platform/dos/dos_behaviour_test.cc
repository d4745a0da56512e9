// Behaviour of the DOS services, run against MemoryDos and HostDos alike:
// names, handles, files, attributes, stamps, sharing, searches, drives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_test_env.h"
#include "platform/dos/forwarding_dos.h"
#include "platform/dos/line_dos.h"

namespace platform {
namespace {

// Views the string's bytes without copying them, so the text must outlive the span; the literals
// passed here do. A literal holding a zero byte would be cut there, because its conversion to
// string_view stops at the first zero.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Runs each test body once per environment type. The test framework builds a new fixture object
// for every test, so env_ starts afresh each time. Tests reach the same drives from two sides:
// env_ places and inspects files by host spelling, dos() works by DOS names. Members need "this->"
// in the tests because the base class depends on the type parameter.
template <typename Env>
class DosBehaviourTest : public ::testing::Test {
 protected:
  Dos& dos() { return env_.dos(); }

  // Every name a search returns, in order.
  std::vector<std::string> FindAll(std::string_view pattern, std::uint8_t attributes = 0) {
    std::vector<std::string> out;
    FindData d;
    // Any error ends the loop, so a bad path or drive gives the same empty list as a pattern that
    // matches nothing. Tests that care about the difference call FindFirst themselves and check
    // its code.
    for (DosError e = dos().FindFirst(pattern, attributes, d); e == DosError::kOk;
         e = dos().FindNext(d)) {
      out.push_back(d.name());
    }
    return out;
  }

  // Reads from the handle's present position, not from the start, and leaves the position at the
  // end of the file. A read error ends the loop just as the end of the file does, so a refused
  // read shows up as missing text.
  std::string ReadAll(int handle) {
    std::string out;
    std::array<std::uint8_t, 7> buf;  // small, so reads take several calls
    for (;;) {
      DosResult<std::size_t> n = dos().Read(handle, buf);
      if (!n.ok() || *n == 0) break;
      out.append(reinterpret_cast<const char*>(buf.data()), *n);
    }
    return out;
  }

  Env env_;
};

using Envs = ::testing::Types<MemoryEnv, HostEnv>;
// The suite calls GetName once for each type to label its tests, so a failure names Memory or Host
// instead of a bare type index. The index argument is not needed.
class EnvNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::kHost ? "Host" : "Memory";
  }
};
TYPED_TEST_SUITE(DosBehaviourTest, Envs, EnvNames);

// One table walks the name rules against files placed under mixed host spellings. The error rows
// separate where resolution stops: a missing last component is kFileNotFound, while a missing
// directory, or a file used as one, is kPathNotFound. A path that ends on a directory resolves,
// and then the open is refused.
TYPED_TEST(DosBehaviourTest, ResolvesNamesCaseSeparatorsAliasesAndDots) {
  this->env_.Put('C', "hello.prg", "hello");
  this->env_.Put('C', "DATA/cust.dbf", "cust");
  this->env_.Put('C', "DATA/Sub/deep.txt", "deep");
  this->env_.Put('C', "Long File Name.txt", "long");
  this->env_.Put('C', "my_projects/x.prg", "x");
  this->env_.Put('D', "other.txt", "other");
  const struct {
    std::string_view path;
    std::string_view want;  // contents, or "" with an error
    DosError error;
  } kCases[] = {
      {"HELLO.PRG", "hello", DosError::kOk},
      {"hello.prg", "hello", DosError::kOk},
      {"HeLLo.PrG", "hello", DosError::kOk},
      {"C:HELLO.PRG", "hello", DosError::kOk},
      {"c:\\hello.prg", "hello", DosError::kOk},
      {"C:/hello.prg", "hello", DosError::kOk},
      {"\\DATA\\CUST.DBF", "cust", DosError::kOk},
      {"data/cust.dbf", "cust", DosError::kOk},
      {"DATA\\\\CUST.DBF", "cust", DosError::kOk},
      {"DATA\\SUB\\DEEP.TXT", "deep", DosError::kOk},
      {"DATA\\SUB\\..\\CUST.DBF", "cust", DosError::kOk},
      {"DATA\\.\\CUST.DBF", "cust", DosError::kOk},
      {"..\\HELLO.PRG", "hello", DosError::kOk},  // ".." at the root stays there
      {"\\..\\..\\DATA\\CUST.DBF", "cust", DosError::kOk},
      {"LONGFI~1.TXT", "long", DosError::kOk},        // the alias
      {"long file name.txt", "long", DosError::kOk},  // the host name itself
      {"MY_PRO~1\\X.PRG", "x", DosError::kOk},
      {"my_projects\\x.prg", "x", DosError::kOk},
      {"HELLO.PRGX", "hello", DosError::kOk},  // cut to 8.3, as DOS cuts
      {"D:OTHER.TXT", "other", DosError::kOk},
      {"D:\\other.txt", "other", DosError::kOk},
      {"NOPE.PRG", "", DosError::kFileNotFound},
      {"HELLO.PRG\\X.PRG", "", DosError::kPathNotFound},
      {"NODIR\\X.PRG", "", DosError::kPathNotFound},
      {"DATA", "", DosError::kAccessDenied},  // a directory
      {"DATA\\", "", DosError::kAccessDenied},
      {"Q:\\X.PRG", "", DosError::kInvalidDrive},
      {"1:X.PRG", "", DosError::kInvalidDrive},
      {"HEL*.PRG", "", DosError::kFileNotFound},
      {"", "", DosError::kAccessDenied},  // the current directory
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    DosResult<std::string> got = ReadWholeFile(this->dos(), c.path);
    // The error is compared first, and is kOk on success. The contents may be touched only when
    // the result holds a value, so the failing rows leave their empty text unchecked.
    EXPECT_EQ(got.error(), c.error);
    if (got.ok()) {
      EXPECT_EQ(*got, c.want);
    }
  }
}

// The rows share one drive and are judged together by the listing after the loop, so adding a row
// that succeeds in the root or in work also changes the expected names below.
TYPED_TEST(DosBehaviourTest, CreatesUnderUpperCaseNameUnlessAnEntryMatches) {
  this->env_.Put('C', "hello.prg", "old");
  this->env_.MakeDir('C', "work");
  const struct {
    std::string_view path;
    DosError error;
  } kCases[] = {
      {"new.txt", DosError::kOk},
      {"hello.PRG", DosError::kOk},  // the existing entry is truncated
      {"work/Out.Nax", DosError::kOk},
      {"verylongname.text", DosError::kOk},  // cut to 8.3
      {"a+b.txt", DosError::kPathNotFound},
      {"*.txt", DosError::kPathNotFound},
      {"a.b.c", DosError::kPathNotFound},
      {"nodir\\x.txt", DosError::kPathNotFound},
      {"work", DosError::kAccessDenied},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WriteWholeFile(this->dos(), c.path, "new"), c.error);
  }
  // Uppercase sorts before lowercase here, hence the order. VERYLONG.TEX is verylongname.text cut
  // to eight and three characters. The entry hello.prg keeps its host spelling because creating
  // over it truncated the existing file instead of making a second one.
  EXPECT_EQ(this->env_.Names('C', ""),
            (std::vector<std::string>{"NEW.TXT", "VERYLONG.TEX", "hello.prg", "work"}));
  EXPECT_EQ(this->env_.Names('C', "work"), std::vector<std::string>{"OUT.NAX"});
  EXPECT_EQ(this->env_.Get('C', "hello.prg"), "new");
  // The existing entry is spelled hello.prg on the host, so this also shows that CreateNew looks
  // for a clash without regard to case.
  EXPECT_EQ(this->dos().CreateNew("HELLO.PRG").error(), DosError::kFileExists);
  DosResult<int> h = this->dos().CreateNew("FRESH.DAT");
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(this->dos().Close(*h), DosError::kOk);
}

// Fills the handle table to its limit, then frees one slot and empties it, checking the numbers
// given out on the way.
TYPED_TEST(DosBehaviourTest, HandlesAreSmallNumbersFromFiveUpToTheTableLimit) {
  this->env_.Put('C', "a.txt", "a");
  std::vector<int> handles;
  for (int i = 0; i < kTestMaxOpenFiles; ++i) {
    DosResult<int> h = this->dos().Open("A.TXT", Access::kRead);
    ASSERT_TRUE(h.ok()) << i;
    // Handles come out in sequence with no gaps, so the table must be empty when the loop starts;
    // an open handle left by earlier code would shift every number.
    EXPECT_EQ(*h, kFirstHandle + i);
    handles.push_back(*h);
  }
  // With every slot taken, each call that would need a new handle fails the same way, including
  // Duplicate, which takes a slot of its own although it opens no new file.
  EXPECT_EQ(this->dos().Open("A.TXT", Access::kRead).error(), DosError::kTooManyOpenFiles);
  EXPECT_EQ(this->dos().Create("B.TXT").error(), DosError::kTooManyOpenFiles);
  EXPECT_EQ(this->dos().Duplicate(handles[0]).error(), DosError::kTooManyOpenFiles);
  EXPECT_FALSE(this->env_.Get('C', "B.TXT").has_value());  // a refused create makes nothing
  // Frees a slot in the middle of the table. It is the only free one, so the next open must get
  // exactly that number back, which shows that closed numbers are used again.
  ASSERT_EQ(this->dos().Close(handles[3]), DosError::kOk);
  DosResult<int> again = this->dos().Open("A.TXT", Access::kRead);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, handles[3]);
  handles[3] = *again;
  for (int h : handles) EXPECT_EQ(this->dos().Close(h), DosError::kOk);
  // By now all handles are closed, so kFirstHandle stands for a number that was valid a moment
  // ago. 0 and 4 are the ends of the standard device range, and the rest probe negative and large
  // values, which must be refused like any other number that is not open.
  for (int bad : {-1, 0, 4, kFirstHandle, 254, 255, 1000}) {
    SCOPED_TRACE(bad);
    std::array<std::uint8_t, 1> b;
    EXPECT_EQ(this->dos().Read(bad, b).error(), DosError::kInvalidHandle);
    EXPECT_EQ(this->dos().Close(bad), DosError::kInvalidHandle);
    EXPECT_EQ(this->dos().Seek(bad, 0, SeekOrigin::kStart).error(), DosError::kInvalidHandle);
  }
}

// Follows one file through writes, seeks and zero-byte writes, so each step depends on the length
// and position left by the one before it. A second part reopens the result to check the access
// modes.
TYPED_TEST(DosBehaviourTest, ReadWriteSeekAndZeroByteWrites) {
  Dos& dos = this->dos();
  DosResult<int> h = dos.Create("F.DAT");
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(*dos.Write(*h, Bytes("hello world")), 11u);
  EXPECT_EQ(*dos.FileSize(*h), 11u);
  EXPECT_EQ(*dos.Seek(*h, 0, SeekOrigin::kStart), 0u);
  EXPECT_EQ(this->ReadAll(*h), "hello world");
  // The file has 11 bytes, so five back from the end is 6, and two further on is 8, where "rld"
  // begins. That read leaves the position at 11 again.
  EXPECT_EQ(*dos.Seek(*h, -5, SeekOrigin::kEnd), 6u);
  EXPECT_EQ(*dos.Seek(*h, 2, SeekOrigin::kCurrent), 8u);
  EXPECT_EQ(this->ReadAll(*h), "rld");
  // Twelve back from the end of 11 bytes would be position -1, which is refused. The position was
  // 11 after the last read and must still be 11.
  EXPECT_EQ(dos.Seek(*h, -12, SeekOrigin::kEnd).error(), DosError::kInvalidFunction);
  EXPECT_EQ(*dos.Seek(*h, 0, SeekOrigin::kCurrent), 11u);  // a failed seek moves nothing
  // A write of 0 bytes cuts the file at the position...
  ASSERT_EQ(*dos.Seek(*h, 5, SeekOrigin::kStart), 5u);
  EXPECT_EQ(*dos.Write(*h, {}), 0u);
  EXPECT_EQ(*dos.FileSize(*h), 5u);
  // ...or extends it to the position, with zero bytes.
  ASSERT_EQ(*dos.Seek(*h, 8, SeekOrigin::kStart), 8u);
  EXPECT_EQ(*dos.Write(*h, {}), 0u);
  EXPECT_EQ(*dos.FileSize(*h), 8u);
  // Writing past the end fills the gap with zero bytes.
  ASSERT_EQ(*dos.Seek(*h, 10, SeekOrigin::kStart), 10u);
  ASSERT_EQ(*dos.Write(*h, Bytes("!")), 1u);
  ASSERT_EQ(dos.Close(*h), DosError::kOk);
  // Five letters, five zero bytes and the mark at position 10 make 11 bytes. The length is passed
  // explicitly because a string built from the bare literal would end at the first zero byte.
  EXPECT_EQ(this->env_.Get('C', "F.DAT"), std::string("hello\0\0\0\0\0!", 11));
  EXPECT_EQ(dos.Commit(*h), DosError::kInvalidHandle);

  // Access modes.
  DosResult<int> r = dos.Open("F.DAT", Access::kRead);
  // Both opens use the default compat sharing, which denies nothing between handles of one Dos, so
  // a reader and a writer can hold the file together.
  DosResult<int> w = dos.Open("F.DAT", Access::kWrite);
  ASSERT_TRUE(r.ok() && w.ok());
  std::array<std::uint8_t, 4> buf;
  EXPECT_EQ(dos.Write(*r, Bytes("x")).error(), DosError::kAccessDenied);
  EXPECT_EQ(dos.Read(*w, buf).error(), DosError::kAccessDenied);
  EXPECT_EQ(*dos.Write(*w, Bytes("HE")), 2u);
  EXPECT_EQ(dos.Commit(*w), DosError::kOk);
  // The reader has not moved yet, so it starts at 0 and sees what the other handle wrote: "hello"
  // has become "HEllo", and four bytes of it are "HEll".
  EXPECT_EQ(*dos.Read(*r, buf), 4u);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "HEll");
  EXPECT_EQ(dos.Close(*r), DosError::kOk);
  EXPECT_EQ(dos.Close(*w), DosError::kOk);
  // The value 3 is one past kReadWrite, the last valid mode. The file exists and nothing holds it,
  // so the refusal can only come from the mode itself.
  EXPECT_EQ(dos.Open("F.DAT", static_cast<Access>(3)).error(), DosError::kInvalidAccess);
}

// ReadAt and WriteAt are a seek from the start and a transfer: the same
// results, bytes and position afterwards, whether the gate does them in one
// step (the drives, and LineDos passing them on) or makes the two calls
// (Dos's defaults, as a ForwardingDos has them).
TYPED_TEST(DosBehaviourTest, PositionedTransfersAreASeekAndATransfer) {
  // Three routes lead to the same drive, and the loop below holds each to identical results. The
  // two wrappers refer to this test's Dos, so files made through one gate are seen by env_ and by
  // the others.
  ForwardingDos forwarding(this->dos());
  LineDos line(this->dos(), {}, nullptr, nullptr);
  const struct {
    const char* name;
    Dos* gate;
  } kGates[] = {{"direct", &this->dos()}, {"default", &forwarding}, {"line", &line}};
  for (const auto& g : kGates) {
    SCOPED_TRACE(g.name);
    Dos& dos = *g.gate;
    DosResult<int> h = dos.Create("P.DAT");
    ASSERT_TRUE(h.ok());
    // Seeking by zero from the current place reports the position without changing it, so this can
    // be called between any two steps. It reads through the handle, so it must not be called once
    // the handle is closed.
    auto position = [&] { return *dos.Seek(*h, 0, SeekOrigin::kCurrent); };
    // Past the end the gap fills with zero bytes; the position follows the
    // bytes written.
    EXPECT_EQ(*dos.WriteAt(*h, 8, Bytes("world")), 5u);
    EXPECT_EQ(position(), 13u);
    // Six bytes at 2 fill positions 2 to 7 and end right before "world" at 8. The file stays 13
    // bytes long, and positions 0 and 1 keep the zero bytes of the gap.
    EXPECT_EQ(*dos.WriteAt(*h, 2, Bytes("hello ")), 6u);
    EXPECT_EQ(position(), 8u);
    std::array<std::uint8_t, 4> four{};
    // Position 5 is the second "l" of "hello", so the four bytes are "lo w", running across both
    // writes, and the position ends at 5 + 4 = 9.
    EXPECT_EQ(*dos.ReadAt(*h, 5, four), 4u);
    EXPECT_EQ(std::string(four.begin(), four.end()), "lo w");
    EXPECT_EQ(position(), 9u);
    // Short at the end, nothing past it; the position is where it stopped.
    EXPECT_EQ(*dos.ReadAt(*h, 11, four), 2u);
    EXPECT_EQ(four[0], 'l');
    EXPECT_EQ(four[1], 'd');
    EXPECT_EQ(position(), 13u);
    // Position 40 lies far past the 13 bytes, yet the seek is allowed. The read then returns 0
    // bytes without an error, and the position stays where the seek put it.
    EXPECT_EQ(*dos.ReadAt(*h, 40, four), 0u);
    EXPECT_EQ(position(), 40u);
    // An empty WriteAt positions and cuts nothing.
    EXPECT_EQ(*dos.WriteAt(*h, 3, {}), 0u);
    EXPECT_EQ(position(), 3u);
    EXPECT_EQ(*dos.FileSize(*h), 13u);
    // A position no seek reaches moves nothing.
    EXPECT_EQ(dos.ReadAt(*h, kMaxSeekPosition + 1, four).error(), DosError::kInvalidFunction);
    EXPECT_EQ(dos.WriteAt(*h, kMaxSeekPosition + 1, Bytes("x")).error(),
              DosError::kInvalidFunction);
    EXPECT_EQ(position(), 3u);
    ASSERT_EQ(dos.Close(*h), DosError::kOk);
    EXPECT_EQ(this->env_.Get('C', "P.DAT"), std::string("\0\0hello world", 13));
    EXPECT_EQ(dos.ReadAt(*h, 0, four).error(), DosError::kInvalidHandle);
    EXPECT_EQ(dos.WriteAt(*h, 0, Bytes("x")).error(), DosError::kInvalidHandle);

    // Access modes: refused after the seek, which stays.
    DosResult<int> r = dos.Open("P.DAT", Access::kRead);
    DosResult<int> w = dos.Open("P.DAT", Access::kWrite);
    ASSERT_TRUE(r.ok() && w.ok());
    // The refusal comes from the transfer, not from the seek before it, so the handle is left at
    // the requested position. A gate that checks the access mode before moving would fail the two
    // position checks.
    EXPECT_EQ(dos.WriteAt(*r, 4, Bytes("x")).error(), DosError::kAccessDenied);
    EXPECT_EQ(*dos.Seek(*r, 0, SeekOrigin::kCurrent), 4u);
    EXPECT_EQ(dos.ReadAt(*w, 6, four).error(), DosError::kAccessDenied);
    EXPECT_EQ(*dos.Seek(*w, 0, SeekOrigin::kCurrent), 6u);
    EXPECT_EQ(dos.Close(*r), DosError::kOk);
    EXPECT_EQ(dos.Close(*w), DosError::kOk);
    // Removes the file so that the next gate starts from nothing and cannot pass on bytes left
    // over from this one. Both handles are closed by then.
    ASSERT_EQ(dos.Delete("P.DAT"), DosError::kOk);
  }
}

TYPED_TEST(DosBehaviourTest, DuplicateSharesThePositionAndOutlivesTheOriginal) {
  Dos& dos = this->dos();
  DosResult<int> h = dos.Create("DUP.TXT");
  ASSERT_TRUE(h.ok());
  DosResult<int> d = dos.Duplicate(*h);
  ASSERT_TRUE(d.ok());
  EXPECT_NE(*d, *h);
  // The second write carries on at 2, where the first handle stopped, and the first handle then
  // reports 4. With separate positions "cd" would overwrite "ab".
  ASSERT_EQ(*dos.Write(*h, Bytes("ab")), 2u);
  ASSERT_EQ(*dos.Write(*d, Bytes("cd")), 2u);
  EXPECT_EQ(*dos.Seek(*h, 0, SeekOrigin::kCurrent), 4u);
  ASSERT_EQ(dos.Close(*h), DosError::kOk);
  // Closing the original gives up only its own number. The copy still holds the open file at
  // position 4, so "e" lands at the end.
  ASSERT_EQ(*dos.Write(*d, Bytes("e")), 1u);
  ASSERT_EQ(dos.Close(*d), DosError::kOk);
  EXPECT_EQ(this->env_.Get('C', "DUP.TXT"), "abcde");
}

// Both tables run in order on the same files, and each successful row changes what later rows
// find. A new row must fit the state at its place: A.TXT, for example, moves into DIR and back
// before DIR becomes FOLDER.
TYPED_TEST(DosBehaviourTest, DeleteAndRenameErrors) {
  Dos& dos = this->dos();
  this->env_.Put('C', "a.txt", "a");
  this->env_.Put('C', "b.txt", "b");
  this->env_.Put('C', "dir/c.txt", "c");
  this->env_.MakeDir('C', "dir2");
  ASSERT_EQ(dos.SetAttributes("B.TXT", attr::kReadOnly), DosError::kOk);
  const struct {
    std::string_view from, to;
    DosError error;
  } kRenames[] = {
      {"NONE.TXT", "X.TXT", DosError::kFileNotFound},
      {"NODIR\\A.TXT", "X.TXT", DosError::kPathNotFound},
      {"A.TXT", "B.TXT", DosError::kAccessDenied},  // the new name exists
      {"A.TXT", "b.txt", DosError::kAccessDenied},
      {"A.TXT", "D:\\A.TXT", DosError::kNotSameDevice},
      {"A.TXT", "NODIR\\A.TXT", DosError::kPathNotFound},
      {"A.TXT", "A?.TXT", DosError::kPathNotFound},
      {"DIR", "DIR2\\DIR", DosError::kAccessDenied},  // directories stay in their parent
      {"A.TXT", "DIR\\MOVED.TXT", DosError::kOk},     // files move within a drive
      {"DIR\\MOVED.TXT", "\\A.TXT", DosError::kOk},
      {"B.TXT", "RO.TXT", DosError::kOk},  // read-only files can be renamed
      {"DIR", "FOLDER", DosError::kOk},
      {"a.txt", "A.TXT", DosError::kOk},  // another spelling of its own name
  };
  for (const auto& c : kRenames) {
    SCOPED_TRACE(std::string(c.from) + " -> " + std::string(c.to));
    EXPECT_EQ(dos.Rename(c.from, c.to), c.error);
  }
  // Names touched by a successful rename are now in upper case, while dir2, which only appeared in
  // a refused move, keeps its host spelling.
  EXPECT_EQ(this->env_.Names('C', ""),
            (std::vector<std::string>{"A.TXT", "FOLDER", "RO.TXT", "dir2"}));
  // Renaming a directory changes its own entry only; the file inside moves along under its old
  // host name.
  EXPECT_EQ(this->env_.Get('C', "FOLDER/c.txt"), "c");

  // A.TXT appears twice on purpose: the first delete succeeds and the second finds nothing. RO.TXT
  // is the former B.TXT, so its refusal also shows that the read-only bit survived the rename.
  const struct {
    std::string_view path;
    DosError error;
  } kDeletes[] = {
      {"NONE.TXT", DosError::kFileNotFound},
      {"NODIR\\A.TXT", DosError::kPathNotFound},
      {"RO.TXT", DosError::kAccessDenied},
      {"FOLDER", DosError::kAccessDenied},
      {"*.TXT", DosError::kFileNotFound},
      {"folder\\C.TXT", DosError::kOk},
      {"A.TXT", DosError::kOk},
      {"A.TXT", DosError::kFileNotFound},
  };
  for (const auto& c : kDeletes) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos.Delete(c.path), c.error);
  }
  EXPECT_EQ(this->env_.Names('C', ""), (std::vector<std::string>{"FOLDER", "RO.TXT", "dir2"}));
}

TYPED_TEST(DosBehaviourTest, AttributesRoundTripAndReadOnlyIsEnforced) {
  Dos& dos = this->dos();
  this->env_.Put('C', "f.txt", "f");
  this->env_.Put('C', ".profile", "p");
  this->env_.MakeDir('C', "dir");
  EXPECT_EQ(*dos.GetAttributes("F.TXT"), attr::kArchive);
  EXPECT_EQ(*dos.GetAttributes("DIR"), attr::kDirectory);
  // The leading dot of the host name makes the file hidden, and as the name does not fit 8.3 it is
  // reached through an alias.
  EXPECT_EQ(*dos.GetAttributes("PROFIL~1"), attr::kArchive | attr::kHidden);
  EXPECT_EQ(dos.GetAttributes("NONE").error(), DosError::kFileNotFound);
  // Each value must replace the previous one whole, so a bit left over from an earlier pass would
  // show. The cast is needed because "|" yields an int, and the braces must hold values of a
  // single type.
  for (std::uint8_t a :
       {std::uint8_t{0}, attr::kReadOnly, attr::kHidden, attr::kSystem, attr::kArchive,
        static_cast<std::uint8_t>(attr::kReadOnly | attr::kHidden | attr::kSystem |
                                  attr::kArchive)}) {
    SCOPED_TRACE(static_cast<int>(a));
    ASSERT_EQ(dos.SetAttributes("F.TXT", a), DosError::kOk);
    EXPECT_EQ(*dos.GetAttributes("f.txt"), a);
  }
  ASSERT_EQ(dos.SetAttributes("DIR", attr::kDirectory | attr::kHidden), DosError::kOk);
  EXPECT_EQ(*dos.GetAttributes("DIR"), attr::kDirectory | attr::kHidden);
  // The directory and volume bits say what an entry is, so a plain file cannot be given them. The
  // row before sets kDirectory on a directory, where it is already true, and is accepted.
  EXPECT_EQ(dos.SetAttributes("F.TXT", attr::kDirectory), DosError::kAccessDenied);
  EXPECT_EQ(dos.SetAttributes("F.TXT", attr::kVolume), DosError::kAccessDenied);
  EXPECT_EQ(dos.SetAttributes("NONE", 0), DosError::kFileNotFound);

  // Read-only: no writing, truncating or deleting; reading is fine.
  ASSERT_EQ(dos.SetAttributes("F.TXT", attr::kReadOnly), DosError::kOk);
  EXPECT_EQ(dos.Open("F.TXT", Access::kWrite).error(), DosError::kAccessDenied);
  EXPECT_EQ(dos.Open("F.TXT", Access::kReadWrite).error(), DosError::kAccessDenied);
  // Create on an existing name would truncate it, so the read-only bit stops it as it stops a
  // write or a delete.
  EXPECT_EQ(dos.Create("F.TXT").error(), DosError::kAccessDenied);
  EXPECT_EQ(dos.Delete("F.TXT"), DosError::kAccessDenied);
  DosResult<int> r = dos.Open("F.TXT", Access::kRead);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(dos.Close(*r), DosError::kOk);
  ASSERT_EQ(dos.SetAttributes("F.TXT", attr::kArchive), DosError::kOk);
  EXPECT_EQ(WriteWholeFile(dos, "F.TXT", "g"), DosError::kOk);

  // A file created read-only is still writable through the creating handle.
  DosResult<int> c = dos.Create("RO.DAT", attr::kReadOnly | attr::kHidden);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*dos.Write(*c, Bytes("ro")), 2u);
  EXPECT_EQ(dos.Close(*c), DosError::kOk);
  // The archive bit was not asked for in the Create call but is present once the file has been
  // made and written.
  EXPECT_EQ(*dos.GetAttributes("RO.DAT"), attr::kReadOnly | attr::kHidden | attr::kArchive);
  EXPECT_EQ(this->env_.Get('C', "RO.DAT"), "ro");
  EXPECT_EQ(dos.Create("X.DAT", attr::kDirectory).error(), DosError::kAccessDenied);

  // Writing sets the archive bit again.
  ASSERT_EQ(dos.SetAttributes("F.TXT", 0), DosError::kOk);
  DosResult<int> w = dos.Open("F.TXT", Access::kWrite);
  ASSERT_TRUE(w.ok());
  // Opening for writing leaves the attributes alone; the bit comes back only once bytes are
  // written, as the check after the close shows.
  EXPECT_EQ(*dos.GetAttributes("F.TXT"), 0);
  ASSERT_EQ(*dos.Write(*w, Bytes("h")), 1u);
  EXPECT_EQ(dos.Close(*w), DosError::kOk);
  EXPECT_EQ(*dos.GetAttributes("F.TXT"), attr::kArchive);
}

// The packed time stores seconds divided by two, so every stamp in the table has an even second
// and must come back unchanged.
TYPED_TEST(DosBehaviourTest, StampsRoundTripInTwoSecondSteps) {
  Dos& dos = this->dos();
  DosResult<int> h = dos.Create("S.DAT");
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(*dos.Write(*h, Bytes("s")), 1u);
  const DosStamp kStamps[] = {
      PackStamp(1980, 1, 1, 0, 0, 0),
      PackStamp(1995, 7, 14, 13, 45, 58),
      PackStamp(2024, 2, 29, 23, 59, 58),
      PackStamp(2037, 12, 31, 12, 0, 30),
  };
  for (const DosStamp& s : kStamps) {
    // Joins date and time into one number for the failure message. The product is computed in int
    // and fits as long as the date is below 32768, that is, up to the year 2043; a later row would
    // overflow.
    SCOPED_TRACE(s.date * 65536 + s.time);
    ASSERT_EQ(dos.SetStamp(*h, s), DosError::kOk);
    EXPECT_EQ(*dos.GetStamp(*h), s);
  }
  EXPECT_EQ(dos.SetStamp(*h, DosStamp{0, 0}), DosError::kInvalidData);  // month 0
  // Hour 25 fits the five bits of the hour field, so the packed value looks ordinary, and the
  // setter has to check the range itself.
  EXPECT_EQ(dos.SetStamp(*h, PackStamp(2000, 1, 1, 25, 0, 0)), DosError::kInvalidData);
  ASSERT_EQ(dos.SetStamp(*h, PackStamp(1999, 12, 31, 23, 59, 59)), DosError::kOk);
  ASSERT_EQ(dos.Close(*h), DosError::kOk);
  // The stamp survives the close and shows in the search record.
  FindData d;
  ASSERT_EQ(dos.FindFirst("S.DAT", 0, d), DosError::kOk);
  // Second 59 is stored as 59 / 2 = 29 and read back as 58.
  EXPECT_EQ(d.stamp(), PackStamp(1999, 12, 31, 23, 59, 58));
  EXPECT_EQ(d.size(), 1u);
}

// Checks two opens of one file in every row. The rule works both ways: the second open's access
// must be permitted by the first's sharing mode, and the first's access by the second's.
TYPED_TEST(DosBehaviourTest, SharingModesBetweenHandles) {
  this->env_.Put('C', "s.dat", "s");
  using A = Access;
  using S = Share;
  // For example, a reader and writer that denies nothing blocks a later open with kDenyWrite,
  // because it can already write, while a plain reader in its place lets that open through.
  const struct {
    A first_access;
    S first_share;
    A second_access;
    S second_share;
    bool allowed;
  } kCases[] = {
      {A::kRead, S::kCompat, A::kReadWrite, S::kCompat, true},
      {A::kRead, S::kDenyNone, A::kWrite, S::kDenyNone, true},
      {A::kRead, S::kDenyAll, A::kRead, S::kDenyNone, false},
      {A::kRead, S::kDenyNone, A::kRead, S::kDenyAll, false},
      {A::kRead, S::kDenyWrite, A::kRead, S::kDenyNone, true},
      {A::kRead, S::kDenyWrite, A::kWrite, S::kDenyNone, false},
      {A::kRead, S::kDenyWrite, A::kReadWrite, S::kDenyNone, false},
      {A::kReadWrite, S::kDenyNone, A::kRead, S::kDenyWrite, false},
      {A::kRead, S::kDenyNone, A::kRead, S::kDenyWrite, true},
      {A::kWrite, S::kDenyRead, A::kRead, S::kDenyNone, false},
      {A::kWrite, S::kDenyRead, A::kWrite, S::kDenyNone, true},
      {A::kRead, S::kDenyNone, A::kWrite, S::kDenyRead, false},
  };
  for (const auto& c : kCases) {
    // The position of the row in the table serves as its label, as the rows have no text of their
    // own.
    SCOPED_TRACE(static_cast<int>(&c - kCases));
    DosResult<int> a = this->dos().Open("S.DAT", c.first_access, c.first_share);
    ASSERT_TRUE(a.ok());
    DosResult<int> b = this->dos().Open("S.DAT", c.second_access, c.second_share);
    EXPECT_EQ(b.error(), c.allowed ? DosError::kOk : DosError::kSharingViolation);
    if (b.ok()) {
      EXPECT_EQ(this->dos().Close(*b), DosError::kOk);
    }
    // Both handles must be closed before the next row, since a deny mode left in force would
    // decide that row's result too.
    EXPECT_EQ(this->dos().Close(*a), DosError::kOk);
  }
  // A file held with a deny mode cannot be truncated or deleted; after the
  // close it can.
  DosResult<int> held = this->dos().Open("S.DAT", A::kRead, S::kDenyWrite);
  ASSERT_TRUE(held.ok());
  // Neither call names a sharing mode, yet both would destroy data under a handle that denies
  // writing, so they are refused until it is closed.
  EXPECT_EQ(this->dos().Create("S.DAT").error(), DosError::kSharingViolation);
  EXPECT_EQ(this->dos().Delete("S.DAT"), DosError::kSharingViolation);
  ASSERT_EQ(this->dos().Close(*held), DosError::kOk);
  EXPECT_EQ(this->dos().Delete("S.DAT"), DosError::kOk);
}

TYPED_TEST(DosBehaviourTest, FindFirstAndNextWithWildcardsAndAttributes) {
  Dos& dos = this->dos();
  this->env_.Put('C', "b.dbf", "bb");
  this->env_.Put('C', "A.DBF", "a");
  this->env_.Put('C', "c.ndx", "ccc");
  this->env_.Put('C', "readme", "r");
  this->env_.Put('C', "Long Table Name.dbf", "l");
  this->env_.Put('C', "hid.dbf", "h");
  this->env_.Put('C', "sys.dbf", "s");
  this->env_.Put('C', "sub/x.dbf", "x");
  // From here HID.DBF and SYS.DBF appear only in rows that ask for their bit. SYS.DBF is read-only
  // as well, which by itself would not keep it out of a search.
  ASSERT_EQ(dos.SetAttributes("HID.DBF", attr::kHidden), DosError::kOk);
  ASSERT_EQ(dos.SetAttributes("SYS.DBF", attr::kSystem | attr::kReadOnly), DosError::kOk);
  using V = std::vector<std::string>;
  // Expected names are the DOS names in ascending order, whatever order or case the files were
  // placed in. Attributes add to the ordinary files and do not filter them: asking for hidden
  // entries brings in HID.DBF but still leaves out SYS.DBF.
  const struct {
    std::string_view pattern;
    std::uint8_t attributes;
    V want;
  } kCases[] = {
      {"*.DBF", 0, V{"A.DBF", "B.DBF", "LONGTA~1.DBF"}},
      {"*.dbf", attr::kHidden, V{"A.DBF", "B.DBF", "HID.DBF", "LONGTA~1.DBF"}},
      {"*.DBF", attr::kSystem, V{"A.DBF", "B.DBF", "LONGTA~1.DBF", "SYS.DBF"}},
      {"*.*", 0, V{"A.DBF", "B.DBF", "C.NDX", "LONGTA~1.DBF", "README"}},
      {"*.*", attr::kDirectory, V{"A.DBF", "B.DBF", "C.NDX", "LONGTA~1.DBF", "README", "SUB"}},
      {"*", 0, V{"README"}},  // no extension in the pattern: only names without one
      {"?.DBF", 0, V{"A.DBF", "B.DBF"}},
      {"?????.DBF", 0, V{"A.DBF", "B.DBF"}},  // "?" also matches the padding
      {"*.N?X", 0, V{"C.NDX"}},
      {"A*ZZZ.DBF", 0, V{"A.DBF"}},  // what follows "*" in a part is ignored
      {"B.DBF", 0, V{"B.DBF"}},
      {"C:\\SUB\\*.*", 0, V{"X.DBF"}},
      {"sub/*.*", attr::kDirectory, V{".", "..", "X.DBF"}},
      {"SUB\\..\\*.NDX", 0, V{"C.NDX"}},
      {"*.XYZ", 0, V{}},
      {"*.*", attr::kVolume, V{}},
      {"SUB\\", attr::kDirectory, V{}},  // a trailing separator names no entry
      {"SUB", attr::kDirectory, V{"SUB"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(this->FindAll(c.pattern, c.attributes), c.want);
  }
  FindData d;
  // A pattern without a match in an existing directory answers kNoMoreFiles, not kFileNotFound. A
  // missing directory or drive is told apart by its own error.
  EXPECT_EQ(dos.FindFirst("*.XYZ", 0, d), DosError::kNoMoreFiles);
  EXPECT_EQ(dos.FindFirst("NODIR\\*.*", 0, d), DosError::kPathNotFound);
  EXPECT_EQ(dos.FindFirst("Q:*.*", 0, d), DosError::kInvalidDrive);
  ASSERT_EQ(dos.FindFirst("C.NDX", 0, d), DosError::kOk);
  EXPECT_EQ(d.attribute(), attr::kArchive);
  EXPECT_EQ(d.size(), 3u);
  // "C.NDX" has five characters, so its terminator is the sixth byte of the name field.
  EXPECT_EQ(d.bytes[FindData::kNameAt + 5], 0);  // zero-terminated name
  EXPECT_EQ(dos.FindNext(d), DosError::kNoMoreFiles);
  // Asking again after the end gives the same answer, so a caller's extra call does not restart
  // the search.
  EXPECT_EQ(dos.FindNext(d), DosError::kNoMoreFiles);
}

TYPED_TEST(DosBehaviourTest, SearchResumesFromACopiedRecord) {
  Dos& dos = this->dos();
  // The files are placed out of order, so the sorted results below come from the search and not
  // from the order of creation.
  for (const char* n : {"e.txt", "a.txt", "d.txt", "b.txt", "c.txt"}) this->env_.Put('C', n, n);
  FindData d;
  ASSERT_EQ(dos.FindFirst("*.TXT", 0, d), DosError::kOk);
  EXPECT_EQ(d.name(), "A.TXT");
  ASSERT_EQ(dos.FindNext(d), DosError::kOk);
  EXPECT_EQ(d.name(), "B.TXT");
  // A program keeps the 43 bytes in a variable; a copy goes on by itself.
  std::array<std::uint8_t, FindData::kSize> saved = d.bytes;
  ASSERT_EQ(dos.FindNext(d), DosError::kOk);
  EXPECT_EQ(d.name(), "C.TXT");
  // Other searches in between do not disturb it.
  FindData other;
  ASSERT_EQ(dos.FindFirst("D.*", 0, other), DosError::kOk);
  FindData copy;
  copy.bytes = saved;
  ASSERT_EQ(dos.FindNext(copy), DosError::kOk);
  EXPECT_EQ(copy.name(), "C.TXT");
  // Deleting the entry just found does not skip the next one.
  ASSERT_EQ(dos.Delete(copy.name()), DosError::kOk);
  ASSERT_EQ(dos.FindNext(copy), DosError::kOk);
  EXPECT_EQ(copy.name(), "D.TXT");
  ASSERT_EQ(dos.FindNext(copy), DosError::kOk);
  EXPECT_EQ(copy.name(), "E.TXT");
  EXPECT_EQ(dos.FindNext(copy), DosError::kNoMoreFiles);
  // The original record has stood at C.TXT all along. The copy running to its end did not move it,
  // and the deletion of C.TXT does not matter, so D.TXT is next.
  ASSERT_EQ(dos.FindNext(d), DosError::kOk);
  EXPECT_EQ(d.name(), "D.TXT");
  // A record that was not filled by a search, or was damaged, ends it.
  FindData blank;
  EXPECT_EQ(dos.FindNext(blank), DosError::kNoMoreFiles);
  FindData broken;
  broken.bytes = saved;
  // Byte 3 lies within the first 21 bytes, the search state. One flipped bit is enough for the
  // record to be refused instead of continuing at a wrong place.
  broken.bytes[3] ^= 0x01;
  EXPECT_EQ(dos.FindNext(broken), DosError::kNoMoreFiles);
}

TYPED_TEST(DosBehaviourTest, ListingsFollowChangesAndASearchKeepsItsSnapshot) {
  Dos& dos = this->dos();
  using V = std::vector<std::string>;
  this->env_.Put('C', "a.txt", "a");  // lower-case host names: found through the listing
  EXPECT_EQ(this->FindAll("*.*"), V{"A.TXT"});
  // Placed from the host side after a search has already listed the directory. Both the lookup by
  // name and the next search must notice it, so an earlier listing may not be served unchanged.
  this->env_.Put('C', "b.txt", "b");
  EXPECT_EQ(*ReadWholeFile(dos, "B.TXT"), "b");
  EXPECT_EQ(this->FindAll("*.*"), (V{"A.TXT", "B.TXT"}));
  ASSERT_EQ(dos.Rename("B.TXT", "C.TXT"), DosError::kOk);
  EXPECT_EQ(ReadWholeFile(dos, "B.TXT").error(), DosError::kFileNotFound);
  EXPECT_EQ(this->FindAll("*.*"), (V{"A.TXT", "C.TXT"}));
  // A search goes on over the names it started with; what it shows of each
  // is current.
  FindData d;
  ASSERT_EQ(dos.FindFirst("*.*", 0, d), DosError::kOk);
  EXPECT_EQ(d.name(), "A.TXT");
  // AA.TXT sorts between A.TXT and C.TXT, so the running search would meet it next if it read the
  // directory anew. It must be passed over here and turn up only in the fresh search at the end.
  this->env_.Put('C', "aa.txt", "new");
  this->env_.Put('C', "C.TXT", "longer");  // the renamed entry, rewritten
  ASSERT_EQ(dos.FindNext(d), DosError::kOk);
  EXPECT_EQ(d.name(), "C.TXT");
  // "longer" has six bytes, while the file held one when the search began, so the size is read
  // when the entry is returned.
  EXPECT_EQ(d.size(), 6u);
  EXPECT_EQ(dos.FindNext(d), DosError::kNoMoreFiles);
  EXPECT_EQ(this->FindAll("*.*"), (V{"A.TXT", "AA.TXT", "C.TXT"}));
}

// Uses one directory more than the table of searched directories holds, so that exactly one has to
// leave it.
TYPED_TEST(DosBehaviourTest, SearchRecordsOutliveTheDirectoryTable) {
  Dos& dos = this->dos();
  for (int i = 0; i <= kMaxSearchDirectories; ++i) {
    this->env_.Put('C', "D" + std::to_string(i) + "/a.txt", "a");
    this->env_.Put('C', "D" + std::to_string(i) + "/b.txt", "b");
  }
  std::vector<FindData> records(kMaxSearchDirectories + 1);
  // Each record is left at A.TXT with B.TXT still to come, so a later kNoMoreFiles can only mean
  // that its directory was forgotten, not that the search had finished.
  for (int i = 0; i <= kMaxSearchDirectories; ++i) {
    ASSERT_EQ(
        dos.FindFirst("D" + std::to_string(i) + "\\*.TXT", 0, records[static_cast<std::size_t>(i)]),
        DosError::kOk);
  }
  // The oldest directory has left the table; the others continue.
  EXPECT_EQ(dos.FindNext(records[0]), DosError::kNoMoreFiles);
  for (int i = 1; i <= kMaxSearchDirectories; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(dos.FindNext(records[static_cast<std::size_t>(i)]), DosError::kOk);
    EXPECT_EQ(records[static_cast<std::size_t>(i)].name(), "B.TXT");
  }
  // Searching the directory again brings it back, for old records too.
  FindData fresh;
  ASSERT_EQ(dos.FindFirst("D0\\*.TXT", 0, fresh), DosError::kOk);
  FindData old;
  // A second search in the same directory, made between the two steps of the first, must not
  // disturb it: fresh still goes on to B.TXT.
  ASSERT_EQ(dos.FindFirst("D0\\A.TXT", 0, old), DosError::kOk);
  ASSERT_EQ(dos.FindNext(fresh), DosError::kOk);
  EXPECT_EQ(fresh.name(), "B.TXT");
}

// Follows the current directories of two drives through one long sequence. Most steps depend on
// the earlier ones, above all on C: standing in DATA\SUB and, later, on D: being the current
// drive.
TYPED_TEST(DosBehaviourTest, DirectoriesAndCurrentDirectories) {
  Dos& dos = this->dos();
  this->env_.Put('C', "top.txt", "t");
  this->env_.Put('D', "dtop.txt", "d");
  EXPECT_EQ(dos.MakeDirectory("DATA"), DosError::kOk);
  EXPECT_EQ(dos.MakeDirectory("data\\sub"), DosError::kOk);
  EXPECT_EQ(dos.MakeDirectory("DATA"), DosError::kAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("TOP.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("NO\\SUB"), DosError::kPathNotFound);
  EXPECT_EQ(dos.MakeDirectory("BAD|NAME"), DosError::kPathNotFound);
  EXPECT_EQ(this->env_.Names('C', "DATA"), std::vector<std::string>{"SUB"});

  // Drive 2 is C:, and the empty text means its root.
  EXPECT_EQ(*dos.CurrentDirectory(2), "");
  ASSERT_EQ(dos.ChangeDirectory("\\DATA\\SUB"), DosError::kOk);
  EXPECT_EQ(*dos.CurrentDirectory(2), "DATA\\SUB");
  EXPECT_EQ(*dos.CurrentDirectory(-1), "DATA\\SUB");
  // The file does not exist. FullPath needs only the directories on the way, and the last
  // component may be a new name or even a wildcard, as two lines below.
  EXPECT_EQ(*dos.FullPath("x.prg"), "C:\\DATA\\SUB\\X.PRG");
  EXPECT_EQ(*dos.FullPath("..\\..\\..\\top.txt"), "C:\\TOP.TXT");
  EXPECT_EQ(*dos.FullPath("..\\*.dbf"), "C:\\DATA\\*.DBF");
  EXPECT_EQ(*dos.FullPath("."), "C:\\DATA\\SUB");
  EXPECT_EQ(*dos.FullPath("\\"), "C:\\");
  EXPECT_EQ(*dos.FullPath("D:dtop.txt"), "D:\\DTOP.TXT");
  this->env_.MakeDir('D', "Long Dir Name/x");
  // Directories that exist are shown by their DOS names, here an alias for the long one, while the
  // missing last component is simply put in upper case.
  EXPECT_EQ(*dos.FullPath("d:\\long dir name\\X\\new.dat"), "D:\\LONGDI~1\\X\\NEW.DAT");
  EXPECT_EQ(dos.FullPath("NO\\X").error(), DosError::kPathNotFound);
  EXPECT_EQ(dos.FullPath("Q:X").error(), DosError::kInvalidDrive);
  ASSERT_EQ(WriteWholeFile(dos, "here.txt", "h"), DosError::kOk);
  EXPECT_EQ(this->env_.Get('C', "DATA/SUB/HERE.TXT"), "h");
  EXPECT_EQ(*ReadWholeFile(dos, "..\\..\\TOP.TXT"), "t");

  // Each drive keeps its own current directory.
  EXPECT_EQ(dos.ChangeDirectory("D:\\"), DosError::kOk);
  // Changing the directory of D: leaves the one kept for C: as it was.
  EXPECT_EQ(*dos.CurrentDirectory(2), "DATA\\SUB");
  EXPECT_EQ(dos.SetCurrentDrive(3), DosError::kOk);
  EXPECT_EQ(dos.CurrentDrive(), 3);
  EXPECT_EQ(*ReadWholeFile(dos, "DTOP.TXT"), "d");
  EXPECT_EQ(*ReadWholeFile(dos, "C:HERE.TXT"), "h");  // C:'s current directory
  // Drive 16 is Q:, which is not mapped. -1 means the current drive in CurrentDirectory but is no
  // drive to switch to. Neither refusal may change the current drive, which stays 3.
  EXPECT_EQ(dos.SetCurrentDrive(16), DosError::kInvalidDrive);
  EXPECT_EQ(dos.SetCurrentDrive(-1), DosError::kInvalidDrive);
  EXPECT_EQ(dos.CurrentDrive(), 3);
  EXPECT_TRUE(dos.DriveExists(2));
  EXPECT_FALSE(dos.DriveExists(0));
  EXPECT_FALSE(dos.DriveExists(26));
  EXPECT_EQ(dos.CurrentDirectory(0).error(), DosError::kInvalidDrive);
  EXPECT_EQ(dos.ChangeDirectory("C:\\NOPE"), DosError::kPathNotFound);
  EXPECT_EQ(dos.ChangeDirectory("C:\\TOP.TXT"), DosError::kPathNotFound);
  EXPECT_EQ(dos.ChangeDirectory(""), DosError::kPathNotFound);

  // Removing directories.
  EXPECT_EQ(dos.RemoveDirectory("C:\\DATA"), DosError::kAccessDenied);  // not empty
  EXPECT_EQ(dos.Delete("C:\\DATA\\SUB\\HERE.TXT"), DosError::kOk);
  // SUB is empty now but is still the current directory of C:, which protects it although D: is
  // the current drive. Moving C: up to DATA is what allows the removal below.
  EXPECT_EQ(dos.RemoveDirectory("C:\\DATA\\SUB"), DosError::kCurrentDirectory);
  EXPECT_EQ(dos.ChangeDirectory("C:.."), DosError::kOk);
  EXPECT_EQ(*dos.CurrentDirectory(2), "DATA");
  EXPECT_EQ(dos.RemoveDirectory("C:SUB"), DosError::kOk);
  // A directory that is missing and a name that is a file both answer kPathNotFound, unlike
  // Delete, which reports a missing last component as kFileNotFound.
  EXPECT_EQ(dos.RemoveDirectory("C:SUB"), DosError::kPathNotFound);
  EXPECT_EQ(dos.RemoveDirectory("C:\\TOP.TXT"), DosError::kPathNotFound);
  EXPECT_EQ(dos.RemoveDirectory("D:\\"), DosError::kAccessDenied);
}

TYPED_TEST(DosBehaviourTest, EnvironmentVersionAndFreeSpace) {
  Dos& dos = this->dos();
  EXPECT_EQ(dos.GetEnv("PATH"), "C:\\BIN;C:\\DOS");
  // The name is found whatever its case, while the value comes back as configured.
  EXPECT_EQ(dos.GetEnv("skavpath"), "D:\\SKAV");
  EXPECT_EQ(dos.GetEnv("HOME"), std::nullopt);  // not the Unix environment
  EXPECT_EQ(dos.Environment().size(), 3u);
  EXPECT_EQ(dos.Version(), std::make_pair(5, 0));
  DosResult<DiskSpace> s = dos.FreeSpace(-1);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->bytes_per_sector, 512);
  EXPECT_GE(s->sectors_per_cluster, 1);
  // The product is computed in int, so it cannot wrap before the comparison. At 512 bytes a sector
  // the limit allows at most 64 sectors in a cluster.
  EXPECT_LE(s->sectors_per_cluster * s->bytes_per_sector, 32768);  // fits 16 bits
  EXPECT_LE(s->free_clusters, s->total_clusters);
  EXPECT_EQ(dos.FreeSpace(0).error(), DosError::kInvalidDrive);
  ClockReading now = dos.Now();
  EXPECT_GE(now.year, 1980);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LT(now.hundredths, 100);
  // The weekday is worked out from the date in the same reading, so midnight passing during the
  // test cannot make the two disagree.
  EXPECT_EQ(now.weekday, Weekday(now.year, now.month, now.day));
}

}  // namespace
}  // namespace platform
