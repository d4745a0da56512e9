// Every file of a compile failing in turn: the message of its step, the
// abort line or the discard, and the exit status.
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "platform/dos/faulty_dos.h"
#include "platform/dos/memory_dos.h"

namespace compiler {
namespace {

using platform::DosError;
using platform::DosOp;

struct FaultCase {
  const char* name;
  platform::DosFault fault;
  std::vector<std::string> args;
  std::vector<std::string> want;  // texts the console must hold, in order
  int status;
};

TEST(FileErrorsTest, EachFileFailing) {
  const FaultCase kCases[] = {
      {"listing",
       {DosOp::kCreate, DosError::kAccessDenied, 0, "T.LST", {}},
       {"T.PRG", "T.NAX", "T.LST"},
       {"\nCan't open LST output file T.LST\n", "-- Aborted during PASS 1 --\n"},
       1},
      {"temp create",
       {DosOp::kCreate, DosError::kAccessDenied, 0, "NALO$P$1.$$$", {}},
       {"T.PRG"},
       {"\nCan't open NALO intermediate temp output file\n", "-- Aborted during PASS 1 --\n"},
       1},
      {"temp header write",
       {DosOp::kWrite, DosError::kAccessDenied, 0, "NALO$P$1.$$$", {}},
       {"T.PRG"},
       {"PASS1 - error writing thdr [ecode = 3f3]\n",
        "\nCan't write NALO header to intermediate tempfile\n", "-- Aborted during PASS 1 --\n"},
       1},
      {"temp records write",
       {DosOp::kWrite, DosError::kAccessDenied, 2, "NALO$P$1.$$$", {}},
       {"T.PRG"},
       {"PASS1 - error writing instruction [ecode = 3f3]\n",
        "[4019] * Write Error - Disk Full? *\n", "(1 Errors reported, T.NAX discarded)\n",
        "-- End of compile --\n"},
       1},
      {"temp reopen",
       {DosOp::kOpen, DosError::kFileNotFound, 0, "NALO$P$1.$$$", {}},
       {"T.PRG"},
       {"\nCan't open NALO intermediate temp input file\n", "-- Aborted during PASS 2 --\n"},
       1},
      {"temp read",
       {DosOp::kRead, DosError::kGeneralFailure, 0, "NALO$P$1.$$$", {}},
       {"T.PRG"},
       {"PASS2 - error reading thdr [ecode = 3ef]\n", "\nInvalid NALO intermediate temp file\n",
        "-- Aborted during PASS 2 --\n"},
       1},
      {"output create",
       {DosOp::kCreate, DosError::kAccessDenied, 0, "T.NAX", {}},
       {"T.PRG"},
       {"\nCan't open output file T.NAX\n", "-- Aborted during PASS 2 --\n"},
       1},
      {"output write",
       {DosOp::kWrite, DosError::kDiskFull, 0, "T.NAX", {}},
       {"T.PRG"},
       {"PASS2 - error writing thdr [ecode = 3f3]\n", "\nInvalid NALO intermediate temp file\n",
        "-- Aborted during PASS 2 --\n"},
       1},
      {"output full at the end",
       {DosOp::kWrite, DosError::kDiskFull, 2, "T.NAX", {}},
       {"T.PRG"},
       {"PASS2 - error writing EOF inst [ecode = 3f3]\n", "-- Aborted during PASS 2 --\n"},
       1},
  };
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::MemoryDos memory;
    memory.PutHostFile('C', "T.PRG", "? 1\r\nx = 2\r\n");
    platform::FaultyDos dos(memory);
    dos.Add(c.fault);
    std::string console;
    const int status = RunCompiler(dos, c.args, [&console](std::string_view t) { console += t; });
    EXPECT_EQ(status, c.status);
    std::size_t at = 0;
    for (const std::string& w : c.want) {
      const std::size_t found = console.find(w, at);
      EXPECT_NE(found, std::string::npos) << w << "\nin:\n" << console;
      if (found != std::string::npos) at = found + w.size();
    }
    // An abort or a discard leaves no temp file behind, and no compiled
    // file that would run part of the program.
    EXPECT_FALSE(memory.HostFile('C', "NALO$P$1.$$$").has_value());
    EXPECT_FALSE(memory.HostFile('C', "T.NAX").has_value());
  }
}

TEST(FileErrorsTest, DiscardThatCannotDelete) {
  platform::MemoryDos memory;
  memory.PutHostFile('C', "T.PRG", "PACK\r\n");
  platform::FaultyDos dos(memory);
  dos.Add({DosOp::kDelete, DosError::kAccessDenied, 0, "T.NAX", {}});
  std::string console;
  const int status = RunCompiler(dos, std::vector<std::string>{"T.PRG"},
                                 [&console](std::string_view t) { console += t; });
  EXPECT_EQ(status, 1);
  EXPECT_NE(
      console.find("(1 Errors reported, T.NAX discarded)\nError deleting T.NAX [ecode 3f2]\n"),
      std::string::npos)
      << console;
}

}  // namespace
}  // namespace compiler

namespace compiler {
namespace {

// A DOS whose temp file is damaged between the passes, as a broken disk
// would: the first record's first local glossary entry gets an unknown type.
class DamagingDos : public platform::MemoryDos {
 public:
  platform::DosResult<int> Open(std::string_view path, platform::Access access,
                                platform::Share share) override {
    if (path == kTempFileName) {
      std::string bytes = HostFile('C', "NALO$P$1.$$$").value_or("");
      constexpr std::size_t kFirstEntryType = 32 + 16;  // header, head, glossary length word
      if (bytes.size() > kFirstEntryType) bytes[kFirstEntryType] = 'Z';
      PutHostFile('C', "NALO$P$1.$$$", bytes);
    }
    return MemoryDos::Open(path, access, share);
  }
};

// An internal fault stops the compile at once with a failure status and
// leaves the temp file for inspection, but not the compiled file it had
// begun to write.
TEST(FileErrorsTest, FaultStop) {
  DamagingDos dos;
  dos.PutHostFile('C', "T.PRG", "? 'x'\r\n");
  std::string console;
  const int status = RunCompiler(dos, std::vector<std::string>{"T.PRG"},
                                 [&console](std::string_view t) { console += t; });
  EXPECT_EQ(status, 1);
  EXPECT_NE(console.find("Compiler Fault! (gelesz) unknown type = 5a\n"), std::string::npos)
      << console;
  EXPECT_EQ(console.find("-- End of compile --"), std::string::npos);
  EXPECT_TRUE(dos.HostFile('C', "NALO$P$1.$$$").has_value());
  EXPECT_FALSE(dos.HostFile('C', "T.NAX").has_value());
}

}  // namespace
}  // namespace compiler

namespace compiler {
namespace {

// A compiled file or a listing named like the source (or like each other)
// would be written over it before it is read: the compile is refused and
// every file stays as it was.
TEST(FileErrorsTest, OutputNamedLikeAnInputIsRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{"T.PRG", "T.PRG"}, "\nT.PRG is the source file: it is not written over\n"},
      {{"t.prg", "x.nax", "T.prg"}, "\nT.PRG is the source file: it is not written over\n"},
      {{"T.NAX"}, "\nT.NAX is the source file: it is not written over\n"},
      {{"@T", "t.nlc"}, "\nT.NLC is the source file: it is not written over\n"},
      {{"T.PRG", "X.NAX", "x.nax"}, "\nX.NAX is named for the listing and the compiled file\n"},
  };
  for (const auto& c : kCases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    platform::MemoryDos dos;
    const std::string source = "? 1\r\n";
    dos.PutHostFile('C', "T.PRG", source);
    dos.PutHostFile('C', "T.NAX", source);
    dos.PutHostFile('C', "T.NLC", "T.PRG\r\n");
    std::string console;
    const int status = RunCompiler(dos, c.args, [&console](std::string_view t) { console += t; });
    EXPECT_EQ(status, 1);
    EXPECT_NE(console.find(std::string(c.message) + "-- Aborted during PASS 1 --\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(dos.HostFile('C', "T.PRG"), source);
    EXPECT_EQ(dos.HostFile('C', "T.NAX"), source);
    EXPECT_EQ(dos.HostFile('C', "T.NLC"), "T.PRG\r\n");
    EXPECT_FALSE(dos.HostFile('C', "X.NAX").has_value());
  }
  // Another directory's file of the same name is another file.
  platform::MemoryDos dos;
  dos.PutHostFile('C', "T.PRG", "? 1\r\n");
  dos.PutHostDirectory('C', "OUT");
  std::string console;
  EXPECT_EQ(RunCompiler(dos, std::vector<std::string>{"T.PRG", "OUT\\T.PRG"},
                        [&console](std::string_view t) { console += t; }),
            0)
      << console;
}

}  // namespace
}  // namespace compiler
