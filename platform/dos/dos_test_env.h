// Test environments for the behaviour tests that run against both
// implementations: a MemoryDos, and a HostDos over fresh temp directories.
// Each maps C: and D: and offers host-side helpers (exact host names, "/"
// separators) to lay out files and look at what the Dos did.
#ifndef PLATFORM_DOS_DOS_TEST_ENV_H_
#define PLATFORM_DOS_DOS_TEST_ENV_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_dos.h"
#include "platform/dos/memory_dos.h"

namespace platform {

inline constexpr int kTestMaxOpenFiles = 8;

inline DosOptions TestOptions() {
  DosOptions o;
  o.environment = {"PATH=C:\\BIN;C:\\DOS", "SkavPath=D:\\SKAV", "COMSPEC=C:\\COMMAND.COM"};
  o.max_open_files = kTestMaxOpenFiles;
  return o;
}

class MemoryEnv {
 public:
  static constexpr bool kHost = false;
  MemoryEnv() {
    MemoryDosOptions o;
    static_cast<DosOptions&>(o) = TestOptions();
    o.drives = "CD";
    dos_ = std::make_unique<MemoryDos>(o);
  }
  MemoryDos& dos() { return *dos_; }
  void Put(char drive, std::string_view path, std::string_view contents) {
    dos_->PutHostFile(drive, path, contents);
  }
  void MakeDir(char drive, std::string_view path) { dos_->PutHostDirectory(drive, path); }
  std::optional<std::string> Get(char drive, std::string_view path) const {
    return dos_->HostFile(drive, path);
  }
  std::vector<std::string> Names(char drive, std::string_view dir) const {
    return dos_->HostNames(drive, dir);
  }

 private:
  std::unique_ptr<MemoryDos> dos_;
};

// A temp directory removed with everything in it at the end of the test.
class TempDir {
 public:
  // The name fits 8.3 ("nd" and six characters), so its DOS name is itself:
  // a long name would get a short alias that depends on which other long
  // names stand beside it in the temp directory, and tests running at the
  // same time add and remove such names.
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ndXXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class HostEnv {
 public:
  static constexpr bool kHost = true;
  HostEnv() {
    std::filesystem::create_directories(c_.path() + "/c");
    std::filesystem::create_directories(c_.path() + "/d");
    HostDosOptions o;
    static_cast<DosOptions&>(o) = TestOptions();
    o.drives.Map('C', c_.path() + "/c").Map('D', c_.path() + "/d");
    DosResult<std::unique_ptr<HostDos>> dos = MakeMappedDos(std::move(o));
    if (dos.ok()) dos_ = std::move(*dos);
  }
  HostDos& dos() { return *dos_; }
  std::string Root(char drive) const { return c_.path() + (drive == 'C' ? "/c" : "/d"); }
  // The temp directory that holds both drive roots (outside them).
  const std::string& Outside() const { return c_.path(); }
  void Put(char drive, std::string_view path, std::string_view contents) {
    const std::filesystem::path p = Root(drive) + "/" + std::string(path);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
  }
  void MakeDir(char drive, std::string_view path) {
    std::filesystem::create_directories(Root(drive) + "/" + std::string(path));
  }
  std::optional<std::string> Get(char drive, std::string_view path) const {
    const std::string p = Root(drive) + "/" + std::string(path);
    if (!std::filesystem::is_regular_file(p)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Names(char drive, std::string_view dir) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(Root(drive) + "/" + std::string(dir), ec)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  TempDir c_;
  std::unique_ptr<HostDos> dos_;
};

}  // namespace platform

#endif  // PLATFORM_DOS_DOS_TEST_ENV_H_
