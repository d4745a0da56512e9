// The fake terminal of the screen tests.
#include "runtime/screen/fake_terminal.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace runtime::screen {

// Interprets terminal output byte by byte and keeps the resulting screen in memory for tests to
// read back. Write records the bytes and hands them to Feed, whose parser state carries over
// between calls, so an escape sequence may be split across writes. Plain bytes go on to Put,
// finished sequences to Csi, and attribute changes from there to Sgr. These steps share the cursor
// and the current attributes, which color both written and erased cells. The size is raised to at
// least one by one, so the cursor has a cell to stand on.
FakeTerminal::FakeTerminal(int width, int height, bool host_line_ends)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      host_line_ends_(host_line_ends),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

format::Status FakeTerminal::Write(std::string_view bytes) {
  // A set failure returns before anything is recorded, so stream() and the grid keep what they
  // had. A direct call to Feed skips both the failure and the record.
  if (fail_ != format::ErrorCode::kOk) return fail_;
  stream_.append(bytes);
  Feed(bytes);
  return {};
}

const Cell& FakeTerminal::at(int row, int col) const {
  assert(row >= 0 && row < height_ && col >= 0 && col < width_);
  return cells_[static_cast<std::size_t>(row * width_ + col)];
}

void FakeTerminal::LineFeed() {
  if (row_ + 1 < height_) {
    ++row_;
    return;
  }
  // Scroll: every row up by one, a blank row at the bottom.
  std::move(cells_.begin() + width_, cells_.end(), cells_.begin());
  // The new row takes the current attributes, not the defaults, so a colored background scrolls in
  // with colored blanks.
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attr_});
  ++scrolls_;
}

void FakeTerminal::EraseCells(int row, int from, int to) {
  for (int c = from; c <= to; ++c) {
    cells_[static_cast<std::size_t>(row * width_ + c)] = Cell{' ', attr_};
  }
}

void FakeTerminal::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (state_ == State::kEscape) {
      if (c == '[') {
        state_ = State::kCsi;
        params_.clear();
        have_digit_ = false;
        private_ = false;
        semicolons_ = 0;
        continue;
      }
      state_ = State::kText;
      // A control byte falls through to Put instead, so a second ESC starts a new sequence.
      if (c >= 0x20) continue;  // an unknown two-byte sequence
    } else if (state_ == State::kCsi) {
      if (c >= '0' && c <= '9') {
        if (!have_digit_) params_.push_back(0);
        have_digit_ = true;
        // The cap keeps a long run of digits from overflowing int.
        params_.back() = std::min(params_.back() * 10 + (c - '0'), 9999);
        continue;
      }
      if (c == ';') {
        // An empty field is stored as 0 to hold its place: ";5H" gives {0, 5}, which Csi reads as
        // row 1, column 5.
        if (!have_digit_) params_.push_back(0);
        have_digit_ = false;
        ++semicolons_;
        continue;
      }
      if (c == '?') {
        private_ = true;
        continue;
      }
      if (c >= 0x40 && c <= 0x7E) {
        state_ = State::kText;
        Csi(c);
        continue;
      }
      if (c >= 0x20 && c < 0x40) continue;
      state_ = State::kText;  // a control byte inside: taken as text below
    }
    Put(c);
  }
}

void FakeTerminal::Put(unsigned char c) {
  switch (c) {
    case 0x1B:
      state_ = State::kEscape;
      return;
    case 0x0D:
      col_ = 0;
      // With host_line_ends a CR LF pair moves down two rows, since each of the two bytes ends the
      // line.
      if (host_line_ends_) LineFeed();
      return;
    case 0x0A:
      if (host_line_ends_) col_ = 0;
      LineFeed();
      return;
    case 0x08:
      if (col_ > 0) --col_;
      return;
    case 0x09:
      // Moves to the next multiple of 8 without writing cells: column 3 goes to 8, and in 80
      // columns 75 stops at 79.
      col_ = std::min((col_ / 8 + 1) * 8, width_ - 1);
      return;
    case 0x0C:
      std::fill(cells_.begin(), cells_.end(), Cell{' ', attr_});
      row_ = col_ = 0;
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) return;
  cells_[static_cast<std::size_t>(row_ * width_ + col_)] = Cell{c, attr_};
  // Writing the last cell of the bottom row scrolls at once when wrap is on. With wrap off the
  // cursor stays in the last column and the next character overwrites it.
  if (col_ + 1 < width_) {
    ++col_;
  } else if (wrap_) {
    col_ = 0;
    LineFeed();
  }
}

void FakeTerminal::Csi(unsigned char final_byte) {
  // A parameter of 0 counts as absent, so ESC[0A moves up one row just as ESC[A does. J and K read
  // params_ directly because 0 is a mode of its own there.
  auto param = [this](std::size_t i, int absent) {
    return i < params_.size() && params_[i] != 0 ? params_[i] : absent;
  };
  if (private_) {
    // Only a lone 7 switches wrap; other private sequences are consumed without effect.
    if (semicolons_ == 0 && params_.size() == 1 && params_[0] == 7) {
      if (final_byte == 'h') wrap_ = true;
      if (final_byte == 'l') wrap_ = false;
    }
    return;
  }
  switch (final_byte) {
    case 'A':
      row_ = std::max(row_ - param(0, 1), 0);
      break;
    case 'B':
      row_ = std::min(row_ + param(0, 1), height_ - 1);
      break;
    case 'C':
      col_ = std::min(col_ + param(0, 1), width_ - 1);
      break;
    case 'D':
      col_ = std::max(col_ - param(0, 1), 0);
      break;
    case 'H':
    case 'f':
      // Positions are sent from 1 and kept from 0: on 24 rows, ESC[99;1H is cut to 24 and lands on
      // row 23, column 0.
      row_ = std::min(param(0, 1), height_) - 1;
      col_ = std::min(param(1, 1), width_) - 1;
      break;
    case 'J': {
      int mode = params_.empty() ? 0 : params_[0];
      if (mode == 0) {
        EraseCells(row_, col_, width_ - 1);
        for (int r = row_ + 1; r < height_; ++r) EraseCells(r, 0, width_ - 1);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) EraseCells(r, 0, width_ - 1);
        EraseCells(row_, 0, col_);
      } else if (mode == 2) {
        for (int r = 0; r < height_; ++r) EraseCells(r, 0, width_ - 1);
      }
      break;
    }
    case 'K': {
      int mode = params_.empty() ? 0 : params_[0];
      if (mode == 0) EraseCells(row_, col_, width_ - 1);
      if (mode == 1) EraseCells(row_, 0, col_);
      if (mode == 2) EraseCells(row_, 0, width_ - 1);
      break;
    }
    case 'm':
      Sgr();
      break;
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      break;
    case 'u':
      row_ = saved_row_;
      col_ = saved_col_;
      break;
    default:
      break;
  }
}

void FakeTerminal::Sgr() {
  if (params_.empty()) params_.push_back(0);
  // Codes apply in order on top of the current attributes: 0;1;33 resets, sets bold, then sets
  // foreground 3. Unlisted codes change nothing.
  for (int p : params_) {
    if (p == 0) {
      attr_ = CellAttr{};
    } else if (p == 1) {
      attr_.bold = true;
    } else if (p == 4) {
      attr_.underline = true;
    } else if (p == 5) {
      attr_.blink = true;
    } else if (p == 7) {
      attr_.inverse = true;
    } else if (p == 8) {
      attr_.hidden = true;
    } else if (p >= 30 && p <= 37) {
      attr_.fg = static_cast<std::uint8_t>(p - 30);
    } else if (p >= 40 && p <= 47) {
      attr_.bg = static_cast<std::uint8_t>(p - 40);
    }
  }
}

std::string FakeTerminal::RowText(int row) const {
  std::string out;
  for (int c = 0; c < width_; ++c) {
    // Each cell adds exactly one character, so an index into the result is also the column.
    unsigned char ch = at(row, c).ch;
    switch (ch) {
      case 0xDA:
      case 0xBF:
      case 0xC0:
      case 0xD9:
        out += '+';
        break;
      case 0xC4:
        out += '-';
        break;
      case 0xB3:
        out += '|';
        break;
      case 0xC9:
      case 0xBB:
      case 0xC8:
      case 0xBC:
        out += '#';
        break;
      case 0xCD:
        out += '=';
        break;
      case 0xBA:
        out += 'H';
        break;
      default:
        out += ch > 0x7E ? '?' : static_cast<char>(ch);
        break;
    }
  }
  return out;
}

std::string FakeTerminal::ScreenText() const {
  std::string out;
  for (int r = 0; r < height_; ++r) {
    out += RowText(r);
    out += '\n';
  }
  return out;
}

std::string FakeTerminal::AttrRuns(int row) const {
  std::string out;
  for (int c = 0; c < width_; ++c) {
    const CellAttr& a = at(row, c).attr;
    if (c > 0 && a == at(row, c - 1).attr) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(c) + ":" + std::to_string(a.fg) + "/" + std::to_string(a.bg);
    if (a.bold) out += 'B';
    if (a.underline) out += 'U';
    if (a.blink) out += 'K';
    if (a.inverse) out += 'I';
    if (a.hidden) out += 'X';
  }
  return out;
}

std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\\') {
      // Doubling the backslash keeps a literal backslash followed by "e" distinct from an ESC
      // byte.
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace runtime::screen
