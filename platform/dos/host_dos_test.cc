// What only HostDos does: confinement to the drive roots with real links,
// the two factories, Linux <-> DOS path conversion, host permission bits
// and the errno mapping.
#include "platform/dos/host_dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_test_env.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Google Test builds a new fixture object for each test, so the files, links, current directory
// and open handles one test leaves in env_ are not carried into the next through this object.
class HostDosTest : public ::testing::Test {
 protected:
  HostDos& dos() { return env_.dos(); }
  HostEnv env_;
};

// Plants links of each kind in drive C (absolute, relative, dangling, to a file, to a directory)
// and runs the path-taking calls over them. A link is judged by where its target finally lies, so
// ALIAS works although its target is an absolute Linux path, while OUT fails.
TEST_F(HostDosTest, LinksOutOfTheDriveAreRefusedLinksInsideAreFollowed) {
  const std::string outside = env_.Outside() + "/secret";
  fs::create_directories(outside);
  std::ofstream(outside + "/pw.txt") << "secret";
  std::ofstream(env_.Outside() + "/top.txt") << "top";
  env_.Put('C', "inside/real.txt", "real");
  const std::string root = env_.Root('C');
  fs::create_directory_symlink(outside, root + "/out");
  fs::create_symlink(env_.Outside() + "/top.txt", root + "/top.txt");
  fs::create_directory_symlink(root + "/inside", root + "/alias");
  fs::create_symlink("inside/real.txt", root + "/rel.txt");
  // A relative target counts from the directory holding the link: from root/inside, "../../secret"
  // climbs to root, then to its parent, and so names "secret" beside the drive's root.
  fs::create_directory_symlink("../../secret", root + "/inside/up");    // relative, leads out
  fs::create_symlink(env_.Outside() + "/made.txt", root + "/NEW.TXT");  // dangling, leads out

  // The errors tell two cases apart: a link leading out exists but is refused (access denied),
  // whereas "..\SECRET" is clamped to the root and becomes C:\SECRET, a directory that is simply
  // not there (path not found).
  const struct {
    std::string_view path;
    DosError error;
  } kReads[] = {
      {"OUT\\PW.TXT", DosError::kAccessDenied},
      {"TOP.TXT", DosError::kAccessDenied},
      {"INSIDE\\UP\\PW.TXT", DosError::kAccessDenied},
      {"..\\SECRET\\PW.TXT", DosError::kPathNotFound},  // ".." stays at the root
      {"ALIAS\\REAL.TXT", DosError::kOk},
      {"REL.TXT", DosError::kOk},
  };
  for (const auto& c : kReads) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReadWholeFile(dos(), c.path).error(), c.error);
  }
  EXPECT_EQ(dos().ChangeDirectory("OUT"), DosError::kAccessDenied);
  EXPECT_EQ(dos().GetAttributes("OUT").error(), DosError::kAccessDenied);
  // On Linux a rename or unlink would touch only the link and not its target, yet these are
  // refused as well: a link that leads out cannot be moved or removed through DOS.
  EXPECT_EQ(dos().Rename("TOP.TXT", "MINE.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(dos().Delete("TOP.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(dos().Create("TOP.TXT").error(), DosError::kAccessDenied);
  EXPECT_EQ(dos().SetAttributes("TOP.TXT", 0), DosError::kAccessDenied);
  FindData d;
  EXPECT_EQ(dos().FindFirst("OUT\\*.*", 0, d), DosError::kAccessDenied);
  // Nothing is created through a dangling link.
  EXPECT_EQ(dos().Create("NEW.TXT").error(), DosError::kAccessDenied);
  // fs::exists follows links, but this asks about the target's own path, so it catches a file that
  // the Create above made through NEW.TXT.
  EXPECT_FALSE(fs::exists(env_.Outside() + "/made.txt"));
  // Searches do not show what leads out.
  std::vector<std::string> names;
  // kDirectory makes the search return directories along with ordinary files, so OUT would appear
  // here if it were not held back. The loop ends at the first result other than kOk.
  for (DosError e = dos().FindFirst("*.*", attr::kDirectory, d); e == DosError::kOk;
       e = dos().FindNext(d)) {
    names.push_back(d.name());
  }
  // OUT, TOP.TXT and NEW.TXT are missing because their targets lie outside. The vectors are
  // compared in order, so the order of the search results is checked too.
  EXPECT_EQ(names, (std::vector<std::string>{"ALIAS", "INSIDE", "REL.TXT"}));
  // Create on TOP.TXT would have emptied the target had it gone through; get() would then return
  // end of file instead of 't'.
  EXPECT_EQ(std::ifstream(env_.Outside() + "/top.txt").get(), 't');
}

// Paths built at random from dot components, separators and links that lead
// in and out: whatever succeeds stays inside the drive, and nothing outside
// is made, changed or removed.
TEST_F(HostDosTest, NoPathLeavesTheDrive) {
  // One drive is used for the whole walk, so files made, entries deleted and changes of current
  // directory carry over and later relative paths start from wherever earlier steps led.
  const std::string root = env_.Root('C');
  const std::string outside = env_.Outside() + "/secret";
  fs::create_directories(outside + "/deeper");
  std::ofstream(outside + "/pw.txt") << "secret";
  env_.Put('C', "in/file.txt", "in");
  fs::create_directory_symlink(outside, root + "/out");
  fs::create_directory_symlink("../../secret", root + "/in/up");
  fs::create_directory_symlink(root + "/in", root + "/alias");
  fs::create_symlink(outside + "/new.txt", root + "/in/dangle.txt");
  // Lists each entry below the outside directory with its size (0 for anything but a regular
  // file). Sorting is needed because directory iteration has no fixed order, and two snapshots
  // could otherwise differ with nothing changed.
  auto snapshot = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(outside)) {
      out.push_back(e.path().string() + ":" +
                    std::to_string(e.is_regular_file() ? fs::file_size(e.path()) : 0));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = snapshot();
  // Later checks compare fully resolved paths, so the root must be resolved as well; a link
  // anywhere above it would make the prefixes differ.
  const std::string real_root = fs::canonical(root).string();
  const char* kParts[] = {"..",       ".",          "IN",      "in",     "OUT",
                          "UP",       "ALIAS",      "SECRET",  "DEEPER", "PW.TXT",
                          "FILE.TXT", "DANGLE.TXT", "NEW.TXT", "C:"};
  // The fixed seed gives the same sequence of numbers on each run, so a failing path comes up
  // again. Adding or reordering calls to random() changes all the paths after that point.
  std::mt19937 random(20261222);
  int succeeded = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string path = random() % 2 ? "\\" : "";
    const int n = 1 + static_cast<int>(random() % 6);
    // Joins one to six parts with either separator, for example "\IN/UP\PW.TXT". Without the
    // leading backslash the path starts from the current directory.
    for (int k = 0; k < n; ++k) {
      if (k > 0) path += random() % 2 ? "\\" : "/";
      path += kParts[random() % std::size(kParts)];
    }
    SCOPED_TRACE(path);
    bool ok = false;
    switch (random() % 6) {
      case 0: {
        DosResult<int> h = dos().Open(path, Access::kReadWrite);
        ok = h.ok();
        if (ok) {
          // Handles are closed at once so that the walk cannot use them up and the count of open
          // handles checked at the end can be zero.
          EXPECT_EQ(dos().Close(*h), DosError::kOk);
        }
        break;
      }
      case 1: {
        DosResult<int> h = dos().Create(path);
        ok = h.ok();
        if (ok) {
          EXPECT_EQ(dos().Close(*h), DosError::kOk);
        }
        break;
      }
      case 2:
        ok = dos().MakeDirectory(path) == DosError::kOk;
        break;
      case 3:
        ok = dos().ChangeDirectory(path) == DosError::kOk;
        if (ok) {
          // The new current directory may have been reached through a link such as ALIAS, so its
          // host path is resolved before it is compared with the real root.
          DosResult<std::string> here = dos().HostPathOf(".");
          ASSERT_TRUE(here.ok());
          const std::string real = fs::canonical(*here).string();
          EXPECT_EQ(real.compare(0, real_root.size(), real_root), 0) << real;
        }
        break;
      case 4: {
        FindData d;
        ok = dos().FindFirst(path + "\\*.*", attr::kDirectory, d) == DosError::kOk;
        break;
      }
      // Five is the only value left of random() % 6, so Delete gets the same share as the other
      // operations.
      default:
        ok = dos().Delete(path) == DosError::kOk;
        break;
    }
    if (ok) {
      ++succeeded;
      // The path is resolved again after the operation. After a Delete it may name nothing, and
      // fs::canonical throws on a missing path, hence the fs::exists guard. After a
      // ChangeDirectory a relative path now starts from the new directory and may fail or name
      // another entry; whatever it finds must still be inside.
      DosResult<std::string> host = dos().HostPathOf(path);
      if (host.ok() && fs::exists(*host)) {
        const std::string real = fs::canonical(*host).string();
        EXPECT_EQ(real.compare(0, real_root.size(), real_root), 0) << real;
      }
    }
  }
  // Without a lower bound the test would also pass if each operation failed and the walk never
  // tested confinement at all.
  EXPECT_GT(succeeded, 60);  // the walk did reach into the drive
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(dos().OpenHandleCount(), 0);
}

// Checks the attribute in both directions: setting it clears the write bits of owner, group and
// others (0222), clearing it gives the owner's bit back, and a chmod made behind the DOS layer
// shows at the next look.
TEST_F(HostDosTest, ReadOnlyIsTheHostWriteBits) {
  env_.Put('C', "f.txt", "f");
  const std::string p = env_.Root('C') + "/f.txt";
  ASSERT_EQ(dos().SetAttributes("F.TXT", attr::kReadOnly), DosError::kOk);
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(dos().SetAttributes("F.TXT", 0), DosError::kOk);
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  // Masked because other attribute bits, such as archive, may be set as well.
  EXPECT_EQ(*dos().GetAttributes("F.TXT") & attr::kReadOnly, attr::kReadOnly);
}

TEST_F(HostDosTest, StampsAreTheModificationTime) {
  env_.Put('C', "s.txt", "s");
  DosResult<int> h = dos().Open("S.TXT", Access::kRead);
  ASSERT_TRUE(h.ok());
  // The date word holds years since 1980, month and day: 20, 3, 4 is 4 March 2000. The time word
  // holds hour, minute and two-second units: 5, 6, 7 is 05:06:14. The handle is open for reading
  // only, which must not prevent setting a stamp.
  ASSERT_EQ(dos().SetStamp(*h, DosStamp{static_cast<std::uint16_t>(20 << 9 | 3 << 5 | 4),
                                        static_cast<std::uint16_t>(5 << 11 | 6 << 5 | 7)}),
            DosError::kOk);
  ASSERT_EQ(dos().Close(*h), DosError::kOk);
  struct stat st;
  // Read after Close, so a close that wrote its own time over the stamp would be noticed.
  ASSERT_EQ(::stat((env_.Root('C') + "/s.txt").c_str(), &st), 0);
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2000);
  EXPECT_EQ(tm.tm_mon + 1, 3);
  EXPECT_EQ(tm.tm_mday, 4);
  EXPECT_EQ(tm.tm_hour, 5);
  EXPECT_EQ(tm.tm_min, 6);
  EXPECT_EQ(tm.tm_sec, 14);
}

// Both directions are checked. Only the last component may be missing, and then it must fit 8.3:
// "new.nax" converts, while "a long new name.nax" and anything below the absent "nodir" give path
// not found.
TEST_F(HostDosTest, LinuxAndDosPathsConvert) {
  env_.Put('C', "progs/hello.nax", "x");
  env_.Put('C', "My Programs/menu.nax", "m");
  env_.Put('D', "data/cust.dbf", "c");
  const std::string c = env_.Root('C');
  const struct {
    std::string linux_path;
    std::string dos_path;
    DosError error;
  } kCases[] = {
      {c + "/progs/hello.nax", "C:\\PROGS\\HELLO.NAX", DosError::kOk},
      {c + "//progs/./hello.nax", "C:\\PROGS\\HELLO.NAX", DosError::kOk},
      {c + "/My Programs/menu.nax", "C:\\MYPROG~1\\MENU.NAX", DosError::kOk},
      {c + "/progs/new.nax", "C:\\PROGS\\NEW.NAX", DosError::kOk},
      {c, "C:\\", DosError::kOk},
      {env_.Root('D') + "/data/cust.dbf", "D:\\DATA\\CUST.DBF", DosError::kOk},
      {c + "/progs/a long new name.nax", "", DosError::kPathNotFound},
      {c + "/nodir/x.nax", "", DosError::kPathNotFound},
      {env_.Outside(), "", DosError::kPathNotFound},
      {"", "", DosError::kPathNotFound},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.linux_path);
    DosResult<std::string> got = dos().DosPathOf(k.linux_path);
    EXPECT_EQ(got.error(), k.error);
    if (got.ok()) {
      EXPECT_EQ(*got, k.dos_path);
    }
  }
  // "My Programs" loses its space, is put in upper case and cut to six characters before "~1"; the
  // way back must return the host's own spelling.
  EXPECT_EQ(*dos().HostPathOf("C:\\MYPROG~1\\MENU.NAX"), c + "/My Programs/menu.nax");
  // The existing directory keeps its host spelling "progs", while the file that does not exist yet
  // gets the upper-case name it would be created under.
  EXPECT_EQ(*dos().HostPathOf("c:/progs/Out.nax"), c + "/progs/OUT.NAX");
  EXPECT_EQ(*dos().HostPathOf("D:\\"), env_.Root('D'));
  EXPECT_EQ(dos().HostPathOf("C:\\NODIR\\X").error(), DosError::kPathNotFound);
  EXPECT_EQ(dos().HostPathOf("C:\\PROGS\\A*B").error(), DosError::kPathNotFound);
}

TEST(HostDosFactoryTest, CommandLineDosSeesTheHostTreeFromTheProcessDirectory) {
  TempDir tmp;
  fs::create_directories(tmp.path() + "/x");
  std::ofstream(tmp.path() + "/x/hello.prg") << "? 1";
  const fs::path before = fs::current_path();
  // The process's directory matters only while the object is being made. It is put back before the
  // first lookup, so the reads below succeed only if the starting directory was captured at that
  // moment.
  fs::current_path(tmp.path());
  std::unique_ptr<HostDos> dos = MakeCommandLineDos({"PATH=C:\\"});
  fs::current_path(before);
  // Drives count from A as 0, so 2 is C.
  EXPECT_EQ(dos->CurrentDrive(), 2);
  EXPECT_EQ(dos->GetEnv("PATH"), "C:\\");
  EXPECT_EQ(*ReadWholeFile(*dos, "x/hello.prg"), "? 1");
  EXPECT_EQ(*ReadWholeFile(*dos, tmp.path() + "/x/hello.prg"), "? 1");
  // The temporary directory may itself lie behind a link, so the expected paths are built from its
  // resolved form.
  const std::string real = fs::canonical(tmp.path()).string();
  EXPECT_EQ(*dos->FullPath("x\\hello.prg"), *dos->DosPathOf(real + "/x/hello.prg"));
  EXPECT_EQ(*dos->HostPathOf("x\\out.nax"), real + "/x/OUT.NAX");
  ASSERT_EQ(WriteWholeFile(*dos, tmp.path() + "/x/out.nax", "nax"), DosError::kOk);
  // The file was written as "out.nax" but is new, so it appears on the host in upper case.
  EXPECT_TRUE(fs::exists(tmp.path() + "/x/OUT.NAX"));
  // A fixed clock, for output that must not depend on the day.
  std::unique_ptr<HostDos> fixed = MakeCommandLineDos({}, ClockReading{1991, 3, 4, 0, 5, 6, 7, 8});
  const ClockReading now = fixed->Now();
  EXPECT_EQ(now.year, 1991);
  // None of the values passed in is 1, so this weekday can only have been worked out from the
  // date.
  EXPECT_EQ(now.weekday, 1);  // a Monday
  EXPECT_EQ(now.hundredths, 8);
}

TEST(HostDosFactoryTest, RelativeRootsStayPut) {
  TempDir tmp;
  fs::create_directories(tmp.path() + "/bbs/data");
  std::ofstream(tmp.path() + "/bbs/data/cust.dbf") << "c";
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  HostDosOptions o;
  o.drives.Map('C', "bbs");
  DosResult<std::unique_ptr<HostDos>> dos = MakeMappedDos(o);
  // Leaving the directory that "bbs" was relative to shows that the root was made absolute when
  // the object was built; otherwise the read below would look in the wrong place.
  fs::current_path(before);
  ASSERT_TRUE(dos.ok());
  EXPECT_EQ(*ReadWholeFile(**dos, "DATA\\CUST.DBF"), "c");
  EXPECT_EQ(*(*dos)->HostPathOf("DATA\\CUST.DBF"), tmp.path() + "/bbs/data/cust.dbf");
}

TEST(HostDosFactoryTest, DriveLettersOnly) {
  DriveMap map;
  // '[' follows 'Z' directly in ASCII and would index one past the 26 roots if it were let
  // through; '1' and '\0' lie below 'A'. The chain also shows that an ignored letter still returns
  // the map.
  map.Map('d', "/d").Map('Z', "/z").Map('1', "/one").Map('[', "/x").Map('\0', "/y");
  for (std::size_t i = 0; i < map.roots.size(); ++i) {
    EXPECT_EQ(map.roots[i], i == 3 ? "/d" : i == 25 ? "/z" : "") << i;
  }
}

TEST(HostDosFactoryTest, MappedDrivesMustBeDirectories) {
  TempDir tmp;
  std::ofstream(tmp.path() + "/file") << "f";
  // The first rows vary the root (a directory, nothing, a plain file). The last two keep a good
  // root on C and vary the current drive: 3 is D, unmapped here, and 99 is beyond the 26 drives.
  const struct {
    std::string root;
    int current;
    DosError error;
  } kCases[] = {
      {tmp.path(), 2, DosError::kOk},
      {tmp.path() + "/none", 2, DosError::kInvalidDrive},
      {tmp.path() + "/file", 2, DosError::kInvalidDrive},
      {tmp.path(), 3, DosError::kInvalidDrive},  // the current drive is not mapped
      {tmp.path(), 99, DosError::kInvalidDrive},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.root);
    HostDosOptions o;
    o.drives.Map('c', c.root);
    o.current_drive = c.current;
    DosResult<std::unique_ptr<HostDos>> dos = MakeMappedDos(o);
    EXPECT_EQ(dos.error(), c.error);
    if (dos.ok()) {
      // These are the defaults seen when the options leave them unset: DOS 5.0 and an empty
      // environment.
      EXPECT_EQ((*dos)->Version(), std::make_pair(5, 0));
      EXPECT_TRUE((*dos)->Environment().empty());
    }
  }
}

TEST(DosErrorFromErrnoTest, MapsHostErrorsToDosNumbers) {
  const struct {
    int error;
    DosError dos;
  } kCases[] = {
      {0, DosError::kOk},
      {ENOENT, DosError::kFileNotFound},
      {ENOTDIR, DosError::kPathNotFound},
      {ENAMETOOLONG, DosError::kPathNotFound},
      {EACCES, DosError::kAccessDenied},
      {EPERM, DosError::kAccessDenied},
      {EROFS, DosError::kAccessDenied},
      {EISDIR, DosError::kAccessDenied},
      {ENOTEMPTY, DosError::kAccessDenied},
      {EMFILE, DosError::kTooManyOpenFiles},
      {ENFILE, DosError::kTooManyOpenFiles},
      {EBADF, DosError::kInvalidHandle},
      {ENOMEM, DosError::kInsufficientMemory},
      {EXDEV, DosError::kNotSameDevice},
      {ENOSPC, DosError::kDiskFull},
      {EIO, DosError::kGeneralFailure},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(DosErrorFromErrno(c.error), c.dos);
  }
  // ENOENT alone does not tell whether the file or a directory on the way is missing, so the
  // caller's second argument decides.
  EXPECT_EQ(DosErrorFromErrno(ENOENT, DosError::kPathNotFound), DosError::kPathNotFound);
}

// The host's own files: every spelling, alias, drive and link that leads to
// one is refused, for reading too, and nothing about the file changes.
TEST(HostDosProtected, EveryWayToAProtectedFileIsRefused) {
  TempDir t;
  const std::string c = t.path() + "/c";
  fs::create_directories(c + "/sub");
  std::ofstream(c + "/board.cfg") << "drive C = x\n";
  std::ofstream(c + "/board-users.txt") << "alice:hash\n";  // long name: alias BOARD-~1.TXT
  std::ofstream(t.path() + "/outside.key") << "key";        // outside every drive
  std::ofstream(c + "/free.txt") << "free";
  fs::create_symlink(c + "/board.cfg", c + "/sub/cfg.lnk");
  // A hard link has no target path to resolve, so only the shared device and inode can tie
  // SUB\HARD.TXT to the protected file outside the drives.
  fs::create_hard_link(t.path() + "/outside.key", c + "/sub/hard.txt");
  HostDosOptions o;
  // D's root resolves to the same directory as C's, so D:BOARD.CFG is the same file by way of
  // another drive.
  o.drives.Map('C', c).Map('D', c + "/sub/..");
  o.protected_files = {
      c + "/sub/../board.cfg", c + "/board-users.txt", t.path() + "/outside.key",
      c + "/LATER.TXT"};  // does not exist yet: the name a program's file would get
  auto made = MakeMappedDos(std::move(o));
  ASSERT_TRUE(made.ok());
  HostDos& dos = **made;

  // LATER.TXT does not exist, so it can be matched by name only; "later.txt" is caught too because
  // a new file would be created in upper case.
  for (std::string_view path : {"BOARD.CFG", "board.cfg", "C:\\SUB\\..\\BOARD.CFG", "..\\BOARD.CFG",
                                "D:BOARD.CFG", "BOARD-~1.TXT", "board-users.txt", "SUB\\CFG.LNK",
                                "SUB\\HARD.TXT", "LATER.TXT", "later.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(dos.IsProtected(path));
    EXPECT_EQ(dos.Open(path, Access::kRead).error(), DosError::kAccessDenied);
    EXPECT_EQ(dos.Open(path, Access::kReadWrite).error(), DosError::kAccessDenied);
    EXPECT_EQ(dos.Create(path).error(), DosError::kAccessDenied);
    EXPECT_EQ(dos.CreateNew(path).error(), DosError::kAccessDenied);
    EXPECT_EQ(dos.Delete(path), DosError::kAccessDenied);
    EXPECT_EQ(dos.SetAttributes(path, attr::kReadOnly), DosError::kAccessDenied);
    EXPECT_EQ(dos.Rename(path, "GONE.TXT"), DosError::kAccessDenied);
  }
  // Here the source is free and the protected name is the destination, so both ends of a rename
  // must be checked. FREE.TXT must survive this, as it is opened further down.
  EXPECT_EQ(dos.Rename("FREE.TXT", "LATER.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(dos.MakeDirectory("LATER.TXT"), DosError::kAccessDenied);

  // Other files are as free as ever.
  EXPECT_FALSE(dos.IsProtected("FREE.TXT"));
  // A directory is not protected merely because it holds links to protected files.
  EXPECT_FALSE(dos.IsProtected("SUB"));
  auto h = dos.Open("FREE.TXT", Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(dos.Close(*h), DosError::kOk);
  EXPECT_EQ(dos.Rename("FREE.TXT", "FREE2.TXT"), DosError::kOk);

  auto text = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  // The loop called Create on each of these, which would have emptied them, so intact contents
  // show that the refusal came before the file was touched.
  EXPECT_EQ(text(c + "/board.cfg"), "drive C = x\n");
  EXPECT_EQ(text(c + "/board-users.txt"), "alice:hash\n");
  EXPECT_EQ(text(t.path() + "/outside.key"), "key");
  EXPECT_FALSE(fs::exists(c + "/later.txt"));
  EXPECT_FALSE(fs::exists(c + "/LATER.TXT"));
  // Delete and Rename on SUB\CFG.LNK must have left the link itself in place; the last check below
  // also needs it.
  EXPECT_TRUE(fs::is_symlink(c + "/sub/cfg.lnk"));

  // A protected file the host replaces (a new inode under its name) stays
  // protected, under its name and through a link.
  fs::remove(c + "/board.cfg");
  std::ofstream(c + "/board.cfg") << "new\n";
  EXPECT_EQ(dos.Open("BOARD.CFG", Access::kRead).error(), DosError::kAccessDenied);
  EXPECT_EQ(dos.Open("SUB\\CFG.LNK", Access::kRead).error(), DosError::kAccessDenied);
}

}  // namespace
}  // namespace platform
