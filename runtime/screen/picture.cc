// PICTURE and FUNCTION clauses.
#include "runtime/screen/picture.h"

namespace runtime::screen {
namespace {

// Codes are folded to upper case and applied left to right, so the last of a conflicting group
// wins: "X(" leaves only paren_left set, "DE" only european. The other flags just accumulate.
void ApplyCodes(std::string_view codes, PictureFunctions& f) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    char c = codes[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    switch (c) {
      case '(':
        f.paren_left = true;
        f.paren_digit = false;
        f.debit = false;
        break;
      case ')':
        f.paren_digit = true;
        f.paren_left = false;
        f.debit = false;
        break;
      case 'X':
        f.debit = true;
        f.paren_left = false;
        f.paren_digit = false;
        break;
      case 'B':
        f.left_justify = true;
        break;
      case 'C':
        f.credit = true;
        break;
      case 'Z':
        f.zero_blank = true;
        break;
      case 'A':
        f.letters_only = true;
        break;
      case '!':
        f.upper = true;
        break;
      case 'R':
        f.raw_literals = true;
        break;
      case 'D':
        f.american = true;
        f.european = false;
        break;
      case 'E':
        f.european = true;
        f.american = false;
        break;
      case 'K':
        f.clear_on_key = true;
        break;
      case 'S': {
        int n = 0;
        // The digits are consumed here, so for "S12B" the outer loop resumes at B. Capping inside
        // the loop keeps a long digit run from overflowing n; S without digits gives window 0.
        while (i + 1 < codes.size() && codes[i + 1] >= '0' && codes[i + 1] <= '9') {
          n = n * 10 + (codes[i + 1] - '0');
          if (n > kMaxGetWindow) n = kMaxGetWindow;
          ++i;
        }
        f.window = n;
        break;
      }
      default:
        break;  // unknown codes are ignored
    }
  }
}

}  // namespace

Picture Picture::Parse(std::string_view text) {
  Picture p;
  // Cutting before the split means a first blank beyond the limit counts as absent, and the text
  // is then all codes.
  if (text.size() > static_cast<std::size_t>(kMaxPictureText))
    text = text.substr(0, kMaxPictureText);
  if (!text.empty() && text[0] == '@') {
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
      ApplyCodes(text.substr(1), p.functions_);
      return p;
    }
    ApplyCodes(text.substr(1, blank - 1), p.functions_);
    // Only the first blank is dropped: "@Z  99" leaves the template " 99".
    text = text.substr(blank + 1);
  }
  p.template_.Append(text);
  return p;
}

Picture Picture::FromClauses(std::optional<std::string_view> picture,
                             std::optional<std::string_view> function) {
  if (!function) return Parse(picture.value_or(std::string_view()));
  // "@" + function + " " + picture: each part is a character value.
  FixedText<kMaxPictureText> joined;
  // The joined text is split at its first blank, wherever that came from. Function "Z" with
  // picture "@B 99" gives "@Z @B 99", so the template is "@B 99" and B is not applied as a code.
  std::string_view fn = function->substr(0, kMaxValueText);
  std::string_view pic = picture.value_or(std::string_view()).substr(0, kMaxValueText);
  joined.Append('@');
  joined.Append(fn);
  joined.Append(' ');
  joined.Append(pic);
  return Parse(joined.view());
}

}  // namespace runtime::screen
