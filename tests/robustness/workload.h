// Shared helpers of the robustness tests: a scratch directory holding a
// table, programs compiled there, child processes of the host, and the
// index checker's verdict.
#ifndef NALO_TESTS_ROBUSTNESS_WORKLOAD_H_
#define NALO_TESTS_ROBUSTNESS_WORKLOAD_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace robustness {

namespace fs = std::filesystem;

struct FieldSpec {
  const char* name;
  char type;
  int length;
};

// An empty table (no records) of the given fields.
std::string EmptyTable(const std::vector<FieldSpec>& fields);

void WriteFile(const fs::path& p, const std::string& s);
std::string ReadFile(const fs::path& p);

// A fresh scratch directory, removed at the end.
class Scratch {
 public:
  explicit Scratch(const std::string& tag);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& dir() const { return dir_; }

  // Writes NAME.PRG (newlines become CR LF) and compiles it; true on success.
  bool Compile(const std::string& name, const std::string& source) const;
  // Runs NAME with `nalohost run` to its end; returns its output bytes.
  std::string Run(const std::string& name, int* exit_status = nullptr) const;

 private:
  fs::path dir_;
};

// A child process with its standard output on a pipe.
class Child {
 public:
  // argv[0] is the program's path; the child runs in `dir` with standard
  // input from /dev/null.
  Child(const fs::path& dir, const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }
  // Reads what is there, blocking until at least one byte or the end;
  // false at the end of the output.
  bool ReadSome(std::string& into);
  void Kill();
  // Waits for the child; the raw wait status.
  int Wait();

 private:
  int pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

// The index checker's verdict on one index (and, when `table` is given,
// whether it holds exactly the table's keys).
struct CheckResult {
  int exit_status = -1;  // -1: ended by a signal
  std::string output;
  bool sound() const { return exit_status == 0; }
  // "damaged (error N)": the damage reported with its code.
  bool damaged_with_code() const;
};
CheckResult CheckIndex(const fs::path& index, const fs::path& table = {});

// The records of a table file: the deletion mark and the field texts.
struct TableRecord {
  bool deleted = false;
  std::vector<std::string> fields;
};
struct TableImage {
  bool valid = false;
  std::uint32_t count = 0;           // the header's record count
  std::vector<TableRecord> records;  // the records the file holds in full
};
TableImage ReadTable(const fs::path& table);

// The lines of an output stream of ? commands (carriage returns split them).
std::vector<std::string> OutputLines(const std::string& bytes);

}  // namespace robustness

#endif  // NALO_TESTS_ROBUSTNESS_WORKLOAD_H_
