// The terminal model.
#include "runtime/screen/terminal_model.h"

#include <algorithm>

#include "runtime/screen/limits.h"

namespace runtime::screen {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr int kTabStop = 8;

}  // namespace

TerminalModel::TerminalModel(int width, int height)
    : width_(std::clamp(width, 1, kMaxTerminalColumns)),
      height_(std::clamp(height, 1, kMaxTerminalRows)) {}

void TerminalModel::Feed(std::string_view bytes) {
  for (char c : bytes) Feed(c);
}

std::size_t TerminalModel::FeedUpToUnsureMove(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (!sure_ && state_ == State::kText && (c == '\r' || c == '\n' || c == '\b' || c == '\t'))
      return i;
    Feed(c);
  }
  return bytes.size();
}

void TerminalModel::Feed(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  switch (state_) {
    case State::kText:
      Text(c);
      return;
    case State::kEscape:
      if (c == '[') {
        StartCsi();
      } else if (c < 0x20) {
        state_ = State::kText;
        Text(c);
      } else {
        state_ = State::kText;  // a sequence the model does not know: no effect
      }
      return;
    case State::kCsi:
      Csi(c);
      return;
  }
}

void TerminalModel::Text(unsigned char c) {
  switch (c) {
    case kEsc:
      state_ = State::kEscape;
      return;
    case 0x0D:
    case 0x0A:  // the host turns the line end into the terminal's CR LF
      pending_wrap_ = false;
      col_ = 0;
      row_ = std::min(row_ + 1, height_ - 1);
      return;
    case 0x08:
      pending_wrap_ = false;
      col_ = std::max(col_ - 1, 0);
      return;
    case 0x09:
      pending_wrap_ = false;
      col_ = std::min((col_ / kTabStop + 1) * kTabStop, width_ - 1);
      return;
    case 0x0C:
      pending_wrap_ = false;
      row_ = 0;
      col_ = 0;
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) return;  // BEL, DEL and other controls do not move
  if (pending_wrap_) {                // this character wraps the other kind of terminal too
    pending_wrap_ = false;
    sure_ = true;
  }
  if (col_ + 1 < width_) {
    ++col_;
  } else if (wrap_) {
    col_ = 0;
    row_ = std::min(row_ + 1, height_ - 1);  // below the last row the terminal scrolls
    if (sure_) {
      sure_ = false;
      pending_wrap_ = true;
    }
  }
}

void TerminalModel::StartCsi() {
  state_ = State::kCsi;
  param_[0] = param_[1] = 0;
  param_index_ = 0;
  private_ = false;
}

void TerminalModel::Csi(unsigned char c) {
  if (c >= '0' && c <= '9') {
    if (param_index_ < 2) {
      int& p = param_[param_index_];
      p = std::min(p * 10 + (c - '0'), kMaxEscapeParameter);
    }
    return;
  }
  if (c == ';') {
    if (param_index_ < 2) ++param_index_;
    return;
  }
  if (c == '?') {
    private_ = true;
    return;
  }
  if (c >= 0x40 && c <= 0x7E) {
    state_ = State::kText;
    Execute(c);
    return;
  }
  if (c >= 0x20 && c < 0x40) return;  // other parameter and intermediate bytes
  // A control byte (or a byte above 0x7E) abandons the sequence and counts
  // as text, so a broken sequence cannot swallow what follows.
  state_ = State::kText;
  Text(c);
}

void TerminalModel::Execute(unsigned char final_byte) {
  if (private_) {
    if (param_[0] == 7 && param_index_ == 0) {
      if (final_byte == 'h') wrap_ = true;
      if (final_byte == 'l') wrap_ = false;
    }
    return;
  }
  if (final_byte != 'm') pending_wrap_ = false;  // colours leave the cursor alone
  switch (final_byte) {
    case 'A':
      row_ = std::max(row_ - Count(), 0);
      break;
    case 'B':
      row_ = std::min(row_ + Count(), height_ - 1);
      break;
    case 'C':
      col_ = std::min(col_ + Count(), width_ - 1);
      break;
    case 'D':
      col_ = std::max(col_ - Count(), 0);
      break;
    case 'H':
    case 'f': {
      int r = param_[0] == 0 ? 1 : param_[0];
      int c = param_[1] == 0 ? 1 : param_[1];
      row_ = std::min(r, height_) - 1;
      col_ = std::min(c, width_) - 1;
      sure_ = true;
      break;
    }
    case 's':
      saved_row_ = row_;
      saved_col_ = col_;
      saved_sure_ = sure_;
      break;
    case 'u':
      row_ = std::min(saved_row_, height_ - 1);
      col_ = std::min(saved_col_, width_ - 1);
      sure_ = saved_sure_;
      break;
    default:
      break;  // J, K, m and the rest do not move the cursor
  }
}

}  // namespace runtime::screen
