// Test bench of the memo editor: an in-memory DOS, a fake terminal behind
// the terminal output, and a host that hands out scripted keys.
#ifndef TESTS_EDITOR_EDITOR_FIXTURE_H_
#define TESTS_EDITOR_EDITOR_FIXTURE_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/memory_dos.h"
#include "runtime/screen/editor.h"
#include "runtime/screen/fake_terminal.h"
#include "runtime/screen/terminal_output.h"

namespace editor_test {

using runtime::screen::EditorLine;

// The code a test host answers with when its script runs out of keys.
inline constexpr format::ErrorCode kOutOfKeys = format::ErrorCodeFromNumber(1210);

inline format::ErrorCode TestDosCode(platform::DosError e) {
  return format::ErrorCodeFromNumber(4000 + static_cast<int>(e));
}

class ScriptHost : public runtime::screen::EditorHost {
 public:
  explicit ScriptHost(platform::Dos& dos) : dos_(dos) {}
  void Keys(std::string_view s) {
    for (char c : s) keys_.push_back(static_cast<unsigned char>(c));
  }
  void Key(int k) { keys_.push_back(k); }
  std::size_t left() const { return keys_.size(); }

  format::Result<int> ReadKey() override {
    if (keys_.empty()) return kOutOfKeys;
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  format::Status ResolveTypedName(std::string_view typed,
                                  runtime::screen::PathText& full) override {
    auto p = dos_.FullPath(typed);
    if (!p.ok()) return TestDosCode(p.error());
    full.clear();
    full.Append(*p);
    return format::Status();
  }
  void MessageFor(format::ErrorCode code, runtime::screen::MessageText& out) override {
    out.clear();
    out.Append("Error ");
    out.Append(std::to_string(static_cast<int>(format::ErrorNumber(code))));
  }

 private:
  platform::Dos& dos_;
  std::deque<int> keys_;
};

// A memo file image: header block with `next_free`, then the given texts,
// each at its block (texts end with 0x1A 0x1A, zero filled).
inline std::string MemoImage(std::uint32_t next_free,
                             const std::vector<std::pair<std::uint32_t, std::string>>& texts) {
  std::string img(next_free * 512, '\0');
  img[0] = static_cast<char>(next_free & 0xFF);
  img[1] = static_cast<char>(next_free >> 8 & 0xFF);
  img[2] = static_cast<char>(next_free >> 16 & 0xFF);
  img[3] = static_cast<char>(next_free >> 24);
  for (const auto& [block, text] : texts) {
    std::string t = text + "\x1A\x1A";
    if (img.size() < block * 512 + t.size()) img.resize(block * 512 + t.size(), '\0');
    img.replace(block * 512, t.size(), t);
  }
  return img;
}

struct Bench {
  explicit Bench(int width = 80, int height = 24)
      : term(width, height),
        out(term, runtime::screen::TerminalInfo{width, height, true}),
        host(dos) {
    ctx.dos = &dos;
    ctx.dos_code = TestDosCode;
    ctx.out = &out;
    ctx.host = &host;
    ctx.work_path = "C:\\NLC$ME07.$$$";
    ctx.hold_path = "C:\\NLC$MH07.$$$";
    line.BeginRead({});
  }

  // Puts a memo file NOTES.DBT holding `text` at block 1.
  void PutMemo(std::string_view text) {
    dos.PutHostFile('C', "NOTES.DBT",
                    MemoImage(1 + static_cast<std::uint32_t>((text.size() + 2 + 511) / 512),
                              {{1, std::string(text)}}));
    request.block = 1;
  }

  format::Result<runtime::screen::EditOutcome> Edit() {
    return runtime::screen::EditMemo(line, ctx, request);
  }

  std::string Row(int r) const {
    std::string s;
    for (int c = 0; c < term.width(); ++c) s += static_cast<char>(term.at(r, c).ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string HoldFile() const { return dos.HostFile('C', "NLC$MH07.$$$").value_or("<none>"); }
  // The pending text of entry i, up to its first 0x1A.
  std::string PendingText(int i) const {
    const std::string hold = HoldFile();
    const std::size_t at = line.hold.entry(i).block * 512u;
    if (at >= hold.size()) return "<past end>";
    return hold.substr(at, hold.find('\x1A', at) - at);
  }

  platform::MemoryDos dos;
  runtime::screen::FakeTerminal term;
  runtime::screen::TerminalOutput out;
  ScriptHost host;
  runtime::screen::EditorContext ctx;
  runtime::screen::EditRequest request{"NOTES", 1, 0x8123, "C:\\NOTES.DBT", 0, 0};
  EditorLine line;
};

}  // namespace editor_test

#endif  // TESTS_EDITOR_EDITOR_FIXTURE_H_
