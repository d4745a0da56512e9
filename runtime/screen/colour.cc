// SET COLOR TO texts to SGR sequences.
#include "runtime/screen/colour.h"

#include "runtime/screen/screen_codes.h"

namespace runtime::screen {
namespace {

// The codes are bits, so letters combine by OR, and W equals R, G and B together. N is a valid 0,
// which is why other characters give -1.
int ColourBits(char c) {
  switch (c) {
    case 'N':
      return 0;
    case 'R':
      return 1;
    case 'G':
      return 2;
    case 'B':
      return 4;
    case 'W':
      return 7;
    default:
      return -1;
  }
}

void AppendNumber(SgrText& out, int n) {
  out.Append(';');
  if (n >= 10) out.Append(static_cast<char>('0' + n / 10));
  out.Append(static_cast<char>('0' + n % 10));
}

}  // namespace

// "W+/B" gives ESC "[0;37;1;44m": W is ended by "+", and B, after the slash, by the end of the
// text.
format::Result<SgrText> ColourToSgr(std::string_view colour) {
  if (colour.size() > static_cast<std::size_t>(kMaxValueText)) return kBadOperand;
  SgrText out;
  out.Append("\x1b[0");
  bool background = false;
  int run = -1;  // the colour letters read so far, -1 for none
  auto end_run = [&] {
    if (run >= 0) AppendNumber(out, (background ? 40 : 30) + run);
    run = -1;
  };
  for (char c : colour) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int bits = ColourBits(c);
    if (bits >= 0) {
      // Starts from 0 because OR with -1 would stay -1. "GR" gives 3, and a repeated letter
      // changes nothing.
      run = (run < 0 ? 0 : run) | bits;
      continue;
    }
    // Must come before the switch: the letters before a "/" have to be written as foreground
    // before the flag changes. A blank also ends a run, so "G R" gives 32 and 31, not 33.
    end_run();
    switch (c) {
      case ' ':
        break;
      case '/':
        if (background) return kBadOperand;
        background = true;
        break;
      case 'U':
        AppendNumber(out, 4);
        break;
      case 'I':
        AppendNumber(out, 7);
        break;
      case 'X':
        AppendNumber(out, 8);
        break;
      case '+':
        AppendNumber(out, 1);
        break;
      case '*':
        AppendNumber(out, 5);
        break;
      default:
        return kBadOperand;
    }
  }
  // Letters at the very end have no following character to write them out.
  end_run();
  // "ESC [0;" always carries its ";", numbers or not.
  if (out.size() == 3) out.Append(';');
  out.Append('m');
  return out;
}

}  // namespace runtime::screen
