// The utility's console: every batch and start-up message goes here as text
// lines, so the standard output can be redirected and tests can compare the
// output whole. Lines end with "\n" on the console (report files, which are
// DOS text files, use CR LF).
#ifndef UPDATE_CONSOLE_H_
#define UPDATE_CONSOLE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace update {

class Console {
 public:
  virtual ~Console() = default;
  // Writes text without ending the line.
  virtual void Write(std::string_view text) = 0;
  void Line(std::string_view text = {}) {
    Write(text);
    Write("\n");
  }
};

// Collects everything written, for tests.
class StringConsole : public Console {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

// The process's standard output.
class StdoutConsole : public Console {
 public:
  void Write(std::string_view text) override {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

}  // namespace update

#endif  // UPDATE_CONSOLE_H_
