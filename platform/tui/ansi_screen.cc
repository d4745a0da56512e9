// ANSI terminal output and raw key input for the window kit.
#include "platform/tui/ansi_screen.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace platform::tui {

namespace {

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One terminal key sequence and the scan code it stands for; DecodeKeys puts key::kExtended in
// front of that code.
struct Sequence {
  std::string_view bytes;
  int scan;
};

// DecodeKeys looks for an entry equal to the whole sequence that SequenceLength cut off, so the
// order of entries does not matter, but an entry cut at another length would never match.
// Terminals differ in what they send, hence several spellings of one key: Home has four.
constexpr Sequence kSequences[] = {
    {"\x1b[A", key::kUp},      {"\x1b[B", key::kDown},  {"\x1b[C", key::kRight},
    {"\x1b[D", key::kLeft},    {"\x1b[H", key::kHome},  {"\x1b[F", key::kEnd},
    {"\x1bOA", key::kUp},      {"\x1bOB", key::kDown},  {"\x1bOC", key::kRight},
    {"\x1bOD", key::kLeft},    {"\x1bOH", key::kHome},  {"\x1bOF", key::kEnd},
    {"\x1bOP", key::kF1},      {"\x1bOQ", key::kF2},    {"\x1bOR", key::kF3},
    {"\x1bOS", key::kF4},      {"\x1b[1~", key::kHome}, {"\x1b[2~", key::kInsert},
    {"\x1b[3~", key::kDelete}, {"\x1b[4~", key::kEnd},  {"\x1b[5~", key::kPgUp},
    {"\x1b[6~", key::kPgDn},   {"\x1b[7~", key::kHome}, {"\x1b[8~", key::kEnd},
    {"\x1b[11~", key::kF1},    {"\x1b[12~", key::kF2},  {"\x1b[13~", key::kF3},
    {"\x1b[14~", key::kF4},    {"\x1b[15~", key::kF5},  {"\x1b[17~", key::kF6},
    {"\x1b[18~", key::kF7},    {"\x1b[19~", key::kF8},  {"\x1b[20~", key::kF9},
    {"\x1b[21~", key::kF10},   {"\x1b[[A", key::kF1},   {"\x1b[[B", key::kF2},
    {"\x1b[[C", key::kF3},     {"\x1b[[D", key::kF4},   {"\x1b[[E", key::kF5},
};

// The length of the escape sequence at the start of `s` (which starts with
// ESC): CSI and SS3 forms up to their final byte; 1 for a lone ESC.
std::size_t SequenceLength(std::string_view s) {
  if (s.size() < 2) return 1;
  if (s[1] == 'O') return s.size() >= 3 ? 3 : 2;
  if (s[1] != '[') return 1;
  // Skips digits and semicolons, then counts the final byte: for ESC [ 1 5 ~ the loop stops at
  // index 4 and the length is 5. When the input ends before a final byte, all that is left counts
  // as the sequence.
  std::size_t i = 2;
  if (i < s.size() && s[i] == '[')
    return s.size() >= 4 ? 4 : s.size();  // ESC [ [ A (Linux console)
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  return i < s.size() ? i + 1 : s.size();
}

}  // namespace

std::string AttributeSequence(std::uint8_t attr) {
  // Example 0x4F: foreground 15 gives 90 + 7 = 97, background 4 gives 40 + 1 = 41, so the result
  // is ESC [0;97;41m. The leading 0 clears earlier attributes, so each sequence stands on its own.
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[0;";
  s += std::to_string(fg >= 8 ? 90 + kAnsiColour[fg - 8] : 30 + kAnsiColour[fg]);
  s += ';';
  s += std::to_string(40 + kAnsiColour[bg]);
  s += 'm';
  return s;
}

std::string RenderChanges(const CellScreen& screen, std::array<Cell, kRows * kCols>& shown,
                          bool full) {
  std::string out;
  // No attribute byte equals -1, so the first cell drawn in each call sends its colours; likewise
  // the -1 position below forces a cursor move first.
  int attr = -1;
  int next_row = -1, next_col = -1;  // where the terminal's cursor stands
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen.At(r, c);
      Cell& old = shown[static_cast<std::size_t>((r - 1) * kCols + (c - 1))];
      if (!full && cell == old) continue;
      old = cell;
      // A run of changed cells needs one move only, since the terminal advances by itself: after
      // column 5 is written, a change in column 6 follows directly.
      if (r != next_row || c != next_col) {
        out += "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H";
      }
      if (cell.attr != attr) {
        out += AttributeSequence(cell.attr);
        attr = cell.attr;
      }
      out += Cp437ToUtf8(cell.ch);
      next_row = r;
      next_col = c + 1;
      // Writing the last column leaves the cursor in a pending-wrap state
      // on most terminals: position explicitly after it.
      if (c == kCols) next_row = -1;
    }
  }
  // Leaves the terminal in its default colours between calls. An unchanged screen must still give
  // an empty string, so the reset is not sent alone.
  if (!out.empty()) out += "\x1b[0m";
  return out;
}

std::vector<int> DecodeKeys(std::string_view bytes) {
  std::vector<int> keys;
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      std::size_t len = SequenceLength(bytes.substr(i));
      std::string_view seq = bytes.substr(i, len);
      if (len == 1) {
        keys.push_back(key::kEsc);
      } else {
        // A sequence without an entry adds no key, yet its full length is skipped below, so ESC
        // [1;5A does not leak its tail as typed characters.
        for (const Sequence& s : kSequences) {
          if (s.bytes == seq) {
            keys.push_back(key::kExtended);
            keys.push_back(s.scan);
            break;
          }
        }
      }
      i += len;
      continue;
    }
    if (b == '\n' || b == '\r') {
      keys.push_back(key::kEnter);
    } else if (b == 0x7f) {
      keys.push_back(key::kBackspace);
    } else {
      // b is unsigned, so bytes from 0x80 up become 128 to 255; as a negative char, 0xFF could be
      // mistaken for key::kNone.
      keys.push_back(b);
    }
    ++i;
  }
  return keys;
}

bool MonochromeTerminal(const char* term, const char* no_color) {
  // An empty NO_COLOR counts as not set; any other value wins over the terminal type.
  if (no_color != nullptr && no_color[0] != '\0') return true;
  if (term == nullptr) return false;
  static constexpr std::string_view kPlain[] = {"dumb", "vt52", "vt100", "vt102", "vt220", "vt320"};
  std::string_view t(term);
  for (std::string_view p : kPlain) {
    if (t == p) return true;
  }
  return false;
}

bool IsInteractive(int in_fd, int out_fd) { return isatty(in_fd) == 1 && isatty(out_fd) == 1; }

AnsiScreen::AnsiScreen(int in_fd, int out_fd, bool monochrome)
    : in_fd_(in_fd), out_fd_(out_fd), monochrome_(monochrome) {
  termios t{};
  if (isatty(in_fd_) == 1 && tcgetattr(in_fd_, &t) == 0) {
    // The settings are kept as raw bytes, so the header needs no termios type. If reading or
    // changing them fails, raw_ stays false and the destructor leaves them alone.
    saved_termios_.resize(sizeof(t));
    std::memcpy(saved_termios_.data(), &t, sizeof(t));
    cfmakeraw(&t);
    t.c_oflag |= OPOST;  // keep output processing
    // A read blocks until at least one byte is there, with no timeout.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw_ = tcsetattr(in_fd_, TCSANOW, &t) == 0;
  }
  // The switch to the alternate screen comes first, so that the clear does not wipe what the user
  // had on the normal one.
  Emit("\x1b[?1049h\x1b[2J");
}

AnsiScreen::~AnsiScreen() {
  // The clear must precede leaving the alternate screen, and the cursor is shown again because
  // Present may have hidden it.
  Emit("\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l");
  if (raw_) {
    termios t{};
    std::memcpy(&t, saved_termios_.data(), sizeof(t));
    tcsetattr(in_fd_, TCSANOW, &t);
  }
}

void AnsiScreen::Emit(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes; the loop offers the remainder again.
    ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AnsiScreen::Present() {
  std::string out = RenderChanges(*this, shown_, full_);
  full_ = false;
  if (cursor_visible() != shown_cursor_visible_) {
    out += cursor_visible() ? "\x1b[?25h" : "\x1b[?25l";
    shown_cursor_visible_ = cursor_visible();
  }
  Emit(out);
}

int AnsiScreen::ReadKey() {
  Present();
  // One read can yield several key bytes, which later calls take from the queue: an Up key leaves
  // 0 and then 72. It can also yield none, when an unknown sequence was dropped, and then the loop
  // reads again.
  while (pending_.empty()) {
    char buf[64];
    ssize_t n = read(in_fd_, buf, sizeof(buf));
    if (n <= 0) return key::kNone;
    std::string bytes(buf, static_cast<std::size_t>(n));
    // An escape sequence may arrive in two reads: wait briefly for the rest
    // before taking a lone ESC as the Esc key.
    while (!bytes.empty() && bytes.back() == '\x1b') {
      pollfd p{in_fd_, POLLIN, 0};
      // Waits at most 50 ms. If "[A" arrives in that time, it joins the ESC and decodes as Up;
      // otherwise the ESC is decoded alone.
      if (poll(&p, 1, 50) <= 0) break;
      n = read(in_fd_, buf, sizeof(buf));
      if (n <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    for (int k : DecodeKeys(bytes)) pending_.push_back(k);
  }
  int k = pending_.front();
  pending_.pop_front();
  return k;
}

// The terminal bell has no pitch or length, so both arguments are ignored.
void AnsiScreen::Beep(int, int) { Emit("\a"); }

}  // namespace platform::tui
