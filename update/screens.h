// The full-screen interface: the introduction, the program list, the zoom
// screen of one program with its mods and options, the description viewer,
// help windows and message boxes, drawn with the window kit.
#ifndef UPDATE_SCREENS_H_
#define UPDATE_SCREENS_H_

#include <cstdint>
#include <optional>

#include "platform/tui/screen.h"
#include "update/session.h"

namespace update {

// Attributes of the screen roles.
struct Palette {
  std::uint8_t list;       // list text and frame
  std::uint8_t progress;   // progress and installing windows
  std::uint8_t help;       // help and viewer windows
  std::uint8_t message;    // message boxes
  std::uint8_t title;      // title bar, row 1
  std::uint8_t name;       // utility name in the title bar
  std::uint8_t key_bar;    // row 25, its separators and the title text
  std::uint8_t key_label;  // key labels in the key bar
  std::uint8_t highlight;  // highlight bar, rows 2 and 24
};
inline constexpr Palette kColourPalette = {31, 79, 48, 63, 63, 79, 48, 63, 112};
inline constexpr Palette kMonochromePalette = {15, 15, 15, 15, 112, 112, 112, 127, 112};

// Runs the interface until the user leaves it. `monochrome` is the /B
// setting; the screen's own monochrome report also selects the monochrome
// palette. A Fatal comes back when a DOS failure ends the run.
std::optional<Fatal> RunFullScreen(Session& session, platform::tui::Screen& screen,
                                   bool monochrome);

}  // namespace update

#endif  // UPDATE_SCREENS_H_
