// Running the project's programs (nalo, nalohost, the tools) as child
// processes in end-to-end tests: files in, standard output and error out.
#ifndef TESTS_EXEC_RUN_H_
#define TESTS_EXEC_RUN_H_

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace exec_run {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}
inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int rc = -1;       // the exit status; -1 when the program did not exit
  std::string out;   // standard output (with standard error when merged)
  std::string err;   // standard error, unless merged
};

struct ExecOptions {
  std::string input;           // standard input
  bool merge_errors = false;   // standard error goes with standard output
  int keep_fd = -1;            // if >= 0, handed to the program as `as_fd`
  int as_fd = -1;
};

// Options that read standard error with the output, as a terminal shows it.
inline ExecOptions MergedErrors() {
  ExecOptions o;
  o.merge_errors = true;
  return o;
}

// In a forked child: replaces the process with `argv` (argv[0] a path);
// exit status 127 when it cannot be run.
[[noreturn]] inline void ExecArgv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Runs `argv` (argv[0] a path) in `dir`; the standard streams pass through
// files in `dir` (stdin.bin, stdout.bin, stderr.txt).
inline Outcome Exec(const fs::path& dir, const std::vector<std::string>& argv,
                    const ExecOptions& options = {}) {
  const fs::path in = dir / "stdin.bin";
  const fs::path out = dir / "stdout.bin";
  const fs::path err = dir / "stderr.txt";
  WriteFile(in, options.input);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int ofd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(open(in.c_str(), O_RDONLY), 0);
    dup2(ofd, 1);
    dup2(options.merge_errors ? ofd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (options.keep_fd >= 0) dup2(options.keep_fd, options.as_fd);  // clears close-on-exec
    ExecArgv(argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(out);
  if (!options.merge_errors) o.err = ReadFile(err);
  return o;
}

}  // namespace exec_run

#endif  // TESTS_EXEC_RUN_H_
