// SET COLOR TO texts: a colour setting such as "W+/B" becomes the SGR
// sequence that selects it, ESC "[0;" then one number per part and "m".
//
//   letters  N 0, R 1, G 2, B 4 and their sums (GR 3, RB 5, BG 6), W 7:
//            30 + code before the "/", 40 + code after it
//   U 4 (underline), I 7 (inverse), X 8 (hidden), "+" 1 (bright), "*" 5 (blink)
//
// Numbers follow the text's order; blanks are skipped. Anything else, or a
// second "/", is code 10.
#ifndef RUNTIME_SCREEN_COLOUR_H_
#define RUNTIME_SCREEN_COLOUR_H_

#include <string_view>

#include "format/status.h"
#include "runtime/screen/fixed_text.h"
#include "runtime/screen/limits.h"

namespace runtime::screen {

using SgrText = FixedText<kMaxSgrText>;

// REQUIRES nothing: text longer than a character value is code 10.
format::Result<SgrText> ColourToSgr(std::string_view colour);

inline constexpr std::string_view kDefaultStandardColour = "W/N";
inline constexpr std::string_view kDefaultEnhancedColour = "N/W";

}  // namespace runtime::screen

#endif  // RUNTIME_SCREEN_COLOUR_H_
