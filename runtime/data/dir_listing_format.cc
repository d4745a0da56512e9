/*
 * Runs a DOS search and writes what it finds as one line per table, with count and date taken from
 * that file's own first bytes, or as padded names in rows. ListDirectory drives this: TableLine
 * builds a table's line, LineText and Figure hold the text in fixed arrays, and Pager sees the
 * line ends once a search has matched. A false from Pager makes ListDirectory return at once, so
 * ESC also drops the summary and the free space. Views into LineText and Figure are valid just
 * while those objects live.
 */
#include "runtime/data/dir_listing_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace runtime::data {
namespace {

// Counts the lines of a page and asks for a key when it is full; false
// from LineEnd() ends the listing (ESC).
class Pager {
 public:
  explicit Pager(DirOutput& out) : out_(out) {}
  bool LineEnd() {
    out_.LineEnd();
    // Asked before counting, so a waiting ESC ends the listing without a prompt even on the last
    // line of a page.
    if (out_.EscapePending()) return false;
    if (++lines_ < kDirPageLines) return true;
    lines_ = 0;
    out_.Text(kDirPrompt);
    if (out_.WaitKey() == kEscKey) return false;
    // This line end is not counted, so the next page again holds 23 lines. After ESC it is left
    // out and the cursor stays behind the prompt.
    out_.LineEnd();
    return true;
  }

 private:
  DirOutput& out_;
  int lines_ = 0;
};

// A figure right-aligned in ten digit positions.
std::array<char, 11> Figure(std::uint64_t v) {
  std::array<char, 11> out{};
  char buf[24];
  // Pads to at least ten characters, so size() - 10 below cannot go under zero.
  std::snprintf(buf, sizeof buf, "%10llu", static_cast<unsigned long long>(v));
  std::string_view s(buf);
  s = s.substr(s.size() - 10);  // more than ten digits cannot happen here
  std::copy(s.begin(), s.end(), out.begin());
  return out;
}
// Keeps the last n of the ten positions; n must not exceed 10. For 798 and n = 7 the result is
// four blanks and "798".
std::string_view Last(const std::array<char, 11>& f, std::size_t n) {
  return std::string_view(f.data() + 10 - n, n);
}

void ShowNone(DirOutput& out) {
  out.LineEnd();
  out.LineEnd();
  out.Text("None");
  out.LineEnd();
  out.LineEnd();
}

// One output line, built in place: the longest is a table line (53
// characters) or a path of the 80-character name buffer.
class LineText {
 public:
  void Append(std::string_view s) {
    // What does not fit is dropped without notice, so size_ never passes the end of text_.
    const std::size_t n = std::min(s.size(), text_.size() - size_);
    std::copy_n(s.begin(), n, text_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += n;
  }
  void Pad(std::size_t to) {
    while (size_ < to && size_ < text_.size()) text_[size_++] = ' ';
  }
  std::string_view view() const { return {text_.data(), size_}; }

 private:
  std::array<char, 128> text_{};
  std::size_t size_ = 0;
};

// One line of the table listing.
LineText TableLine(platform::Dos& dos, std::string_view directory, std::string_view name,
                   std::uint32_t size, DirOutput& out) {
  LineText line;
  line.Append(name);
  line.Pad(12);
  // A date with century is two characters longer (31 + 10 = 41 instead of 39), so the size moves
  // right by two to keep the gap.
  const std::size_t size_at = out.century() ? 43 : 41;
  LineText path;
  path.Append(directory);
  path.Append(name);
  // When the open fails, count and date stay blank, but the line still shows the size from the
  // directory entry.
  auto h = dos.Open(path.view(), platform::Access::kRead, platform::Share::kDenyNone);
  if (h.ok()) {
    // Zeros stand for bytes a short file does not have: a 3-byte file shows count 0 and day 00.
    std::array<std::uint8_t, 8> head{};
    std::size_t got = 0;
    while (got < head.size()) {
      auto n = dos.Read(*h, std::span(head).subspan(got));
      if (!n.ok() || *n == 0) break;
      got += *n;
    }
    (void)dos.Close(*h);
    // The count is stored low byte first: D2 04 00 00 is 210 + 4 * 256 = 1234. The top byte is
    // widened to unsigned before its shift, because shifting it as an int could reach the sign
    // bit.
    const std::uint32_t count = static_cast<std::uint32_t>(head[4] | head[5] << 8 | head[6] << 16) |
                                static_cast<std::uint32_t>(head[7]) << 24;
    line.Pad(16);
    line.Append(std::string_view(Figure(count).data(), 10));
    line.Pad(31);
    std::array<char, 16> date{};
    const std::size_t n = out.FormatDate(1900 + head[1], head[2], head[3], date);
    line.Append(std::string_view(date.data(), std::min(n, date.size())));
  }
  line.Pad(size_at);
  line.Append(std::string_view(Figure(size).data(), 10));
  return line;
}

}  // namespace

void ListDirectory(platform::Dos& dos, std::optional<std::string_view> resolved, DirOutput& out) {
  if (!resolved) {
    ShowNone(out);
    return;
  }
  LineText pattern_text;
  pattern_text.Append(*resolved);
  const bool tables = !resolved->empty() && resolved->back() == '\\';
  if (tables) pattern_text.Append("*.DBF");
  const std::string_view pattern = pattern_text.view();
  // The found entry supplies a bare name, so TableLine needs the directory to open it:
  // "C:\DATA\*.DBF" gives "C:\DATA\".
  const std::size_t slash = pattern.find_last_of("\\:");
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view() : pattern.substr(0, slash + 1);

  platform::FindData found;
  // A successful search already fills in the first match, which is why the loop below tests at its
  // end.
  if (dos.FindFirst(pattern, platform::attr::kReadOnly | platform::attr::kHidden, found) !=
      platform::DosError::kOk) {
    ShowNone(out);
    return;
  }
  Pager pager(out);
  std::uint64_t total = 0;
  std::uint64_t files = 0;
  bool go_on = true;
  if (tables) {
    // Goes past the pager and is not counted: the first page holds the heading and 22 tables.
    out.LineEnd();
    out.Text(kDirHeading);
    go_on = pager.LineEnd();
  } else {
    go_on = pager.LineEnd();
  }
  int in_row = 0;
  do {
    std::array<char, platform::FindData::kNameSize> name_text{};
    // One byte less than the array is copied, so a terminating zero remains for the string_view
    // built from it.
    std::copy_n(found.bytes.begin() + platform::FindData::kNameAt, name_text.size() - 1,
                name_text.begin());
    const std::string_view name(name_text.data());
    total += found.size();
    ++files;
    if (tables) {
      out.Text(TableLine(dos, directory, name, found.size(), out).view());
      go_on = pager.LineEnd();
    } else {
      LineText entry;
      entry.Append(name);
      // Twelve positions for the name and seven of gap, 19 per name and 76 for a row of four.
      entry.Pad(12 + 7);
      out.Text(entry.view());
      if (++in_row == kDirNamesPerRow) {
        in_row = 0;
        go_on = pager.LineEnd();
      }
    }
  } while (go_on && dos.FindNext(found) == platform::DosError::kOk);
  if (!go_on) return;
  // A full row has already had its line end; this closes a partial one, such as the fifth of five
  // names.
  if (in_row > 0 && !pager.LineEnd()) return;

  if (!pager.LineEnd()) return;
  LineText summary;
  summary.Append(Last(Figure(total), 7));
  summary.Append(" bytes in");
  summary.Append(Last(Figure(files), 6));
  summary.Append(" files.");
  out.Text(summary.view());
  if (!pager.LineEnd()) return;
  // Clearing bit 0x20 makes the letter upper case, so both "c:" and "C:" give 2. A name without a
  // drive gives -1.
  const int drive =
      resolved->size() >= 2 && (*resolved)[1] == ':' ? ((*resolved)[0] & ~0x20) - 'A' : -1;
  auto space = dos.FreeSpace(drive);
  if (!space.ok()) return;
  // Bytes per cluster in 32 bits: a 16-bit product shows 0 bytes free on
  // a drive with 64 KiB clusters.
  const std::uint64_t cluster =
      std::uint64_t{space->sectors_per_cluster} * std::uint64_t{space->bytes_per_sector};
  const auto figure = Figure(cluster * space->free_clusters);
  std::string_view free_text(figure.data(), 10);
  // Drops at most three blanks: a seven-digit figure starts at the left edge, a five-digit one
  // keeps two blanks.
  for (int i = 0; i < 3 && !free_text.empty() && free_text.front() == ' '; ++i) {
    free_text.remove_prefix(1);
  }
  LineText line;
  line.Append(free_text);
  line.Append(" bytes remaining on drive.");
  out.Text(line.view());
  (void)pager.LineEnd();
}

}  // namespace runtime::data
