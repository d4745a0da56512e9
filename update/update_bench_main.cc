// Times the utility's batch work on a large installation in a scratch
// directory of the Linux tree: 100 programs of 64 KB and a modification
// file of 40 mods per program, 8 chunks of 4 bytes each. Prints one BENCH
// line per step with the median over the runs.
//   update_bench [runs]   (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/host_dos.h"
#include "update/batch.h"
#include "update/directory_list.h"
#include "update/loader.h"
#include "update/test_mod_file.h"

namespace {

// Each run builds a fresh installation, then loads the modification file, applies it, writes a
// status report and removes the modifications with a report, timing each step by itself. The steps
// share one session and the same files on disk, so their order matters: each one finds what the
// one before it left. Times gather by step name over the runs, and the medians are printed at the
// end.
constexpr int kPrograms = 100;
constexpr int kModsPerProgram = 40;
constexpr int kChunksPerMod = 8;
constexpr int kBytesPerChunk = 4;
constexpr std::size_t kProgramSize = 64 * 1024;

void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each byte is the low 8 bits of i * 7 + k, so the content is the same in every run and
// neighbouring programs differ.
std::vector<std::uint8_t> ProgramBytes(int k) {
  std::vector<std::uint8_t> b(kProgramSize);
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(k));
  return b;
}

void MakeInstallation(const std::filesystem::path& dir) {
  std::vector<update::TestRecord> records;
  for (int p = 0; p < kPrograms; ++p) {
    auto bytes = ProgramBytes(p);
    std::string name = "PROG" + std::to_string(p) + ".EXE";
    WriteFile(dir / name, bytes);
    for (int m = 0; m < kModsPerProgram; ++m) {
      update::TestRecord r{name,
                           false,
                           static_cast<std::uint32_t>(kProgramSize),
                           "Modification text\rwith two lines\r",
                           {}};
      for (int c = 0; c < kChunksPerMod; ++c) {
        // Starting at 1 keeps clear of offset 0, which ends a record's chunk list. Steps of 16
        // keep the 4-byte chunks of a program apart; the last begins at 1 + 319 * 16 = 5105, well
        // inside the 64 KB.
        auto at = static_cast<std::uint32_t>(1 + (m * kChunksPerMod + c) * 16);
        update::TestChunk chunk{at, {}};
        for (int i = 0; i < kBytesPerChunk; ++i) {
          // The old value is the byte really in the program, and its complement always differs
          // from it, so each pair is a true change.
          chunk.pairs.emplace_back(
              bytes[at + static_cast<std::uint32_t>(i)],
              static_cast<std::uint8_t>(~bytes[at + static_cast<std::uint32_t>(i)]));
        }
        r.chunks.push_back(chunk);
      }
      records.push_back(std::move(r));
    }
  }
  WriteFile(dir / "UPDATE.BIN", update::BuildModFile(records));
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; with an
// even count the upper of the two middle values is returned.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, which the next line turns into one run.
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1) runs = 1;
  std::map<std::string, std::vector<double>> times;
  for (int run = 0; run < runs; ++run) {
    auto dir = std::filesystem::temp_directory_path() / ("update-bench-" + std::to_string(run));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MakeInstallation(dir);
    // The DOS form of the directory is needed for the environment of the real instance, so a first
    // one is made just to translate the path.
    auto probe = platform::MakeCommandLineDos();
    auto dos_dir = probe->DosPathOf(dir.string());
    if (!dos_dir.ok()) return 1;
    auto dos = platform::MakeCommandLineDos({"SKAVPATH=" + *dos_dir});

    // A failed step is reported, but its time still counts and the run goes on.
    auto timed = [&](const std::string& name, auto&& step) {
      auto t0 = std::chrono::steady_clock::now();
      bool ok = step();
      auto t1 = std::chrono::steady_clock::now();
      times[name].push_back(std::chrono::duration<double>(t1 - t0).count());
      if (!ok) std::fprintf(stderr, "%s failed\n", name.c_str());
    };
    update::StringConsole console;
    update::Session session(*dos);
    update::FileFinder finder(*dos, update::BuildDirectoryList(*dos));
    timed("update_load", [&] {
      return !update::LoadModFile(session, finder, "UPDATE.BIN", "", console).has_value();
    });
    timed("update_all",
          [&] { return update::RunAllOrRemove(session, console, "", false) == update::kExitOk; });
    timed("update_status", [&] {
      return update::RunStatus(session, console, *dos_dir + "\\STATUS.TXT") == update::kExitOk;
    });
    timed("update_remove_report", [&] {
      return update::RunAllOrRemove(session, console, *dos_dir + "\\REMOVE.TXT", true) ==
             update::kExitOk;
    });
    std::filesystem::remove_all(dir);
  }
  // 100 * 40 = 4000 modifications, so a median of 0.5 s prints as 8000 mods/s.
  const int mods = kPrograms * kModsPerProgram;
  for (const auto& [name, v] : times) {
    double s = Median(v);
    std::printf("BENCH %s median %.4fs over %d runs = %.0f mods/s\n", name.c_str(), s, runs,
                s > 0 ? mods / s : 0.0);
  }
  return 0;
}
