// The full-screen interface on the virtual screen: key scripts with probes
// that check the screen text and attributes at chosen points.
#include <gtest/gtest.h>

#include "tests/update/world.h"
#include "update/screens.h"
#include "update/text.h"

namespace update_tests {
namespace {

namespace key = platform::tui::key;
using platform::tui::MemoryScreen;

// Text attributes of a colour display: the low four bits are the foreground and the bits above
// them the background. 31 is 0x1F, white on blue; 112 is 0x70, black on light grey. Two pairs
// share a value, so a check of kHelp cannot tell it from kKeyBar, nor kMessage from kKeyLabel.
constexpr std::uint8_t kList = 31, kHighlight = 112, kHelp = 48, kMessage = 63, kName = 79,
                       kKeyBar = 48, kKeyLabel = 63;

// The text at a row from a column, `width` characters.
std::string At(const MemoryScreen& s, int row, int col, int width) {
  // Rows and columns count from 1 on a screen of 25 rows by 80 columns.
  return s.Text(row, col, width);
}

// A program list row from column 9 to 72, one-digit counts.
std::string ListRow(const std::string& name, char mods, char missing, char options) {
  // Builds 64 characters: the name padded to 16 (columns 9 to 24), then fields of 13, 20 and 9
  // columns with gaps of 3 between them. The digits land in columns 31, 50 and 68; in the
  // 20-column field the odd blank goes to the right. The name must not exceed 16 characters, or
  // the padding length would wrap round.
  std::string row = name + std::string(16 - name.size(), ' ');
  row += std::string(6, ' ') + mods + std::string(6, ' ') + "   ";
  row += std::string(9, ' ') + missing + std::string(10, ' ') + "   ";
  row += std::string(4, ' ') + options + std::string(4, ' ');
  return row;
}

// A world of its own: `programs` programs P1.EXE ... each with `mods` mods
// and `options` options, none installed.
struct Custom {
  // Each program is a file of 64 zero bytes, and each of its records changes one byte from 0 to
  // 0xEE, so a test can read from the file which mods are in. The mods come first and the options
  // after them. Mods and options together must stay below 64, or the offsets would run past the
  // end of the file.
  Custom(int programs, int mods, int options, std::string text = "Text\r") {
    std::vector<update::TestRecord> records;
    for (int p = 1; p <= programs; ++p) {
      std::string name = "P" + std::to_string(p) + ".EXE";
      dos.Put("C:\\" + name, std::vector<std::uint8_t>(64, 0));
      for (int m = 0; m < mods + options; ++m) {
        // Record m changes byte 1 + m, so mod 16 is byte 16. With 31 mods, options 1 to 3 are
        // bytes 32 to 34.
        auto at = static_cast<std::uint32_t>(1 + m);
        // The 64 here has to agree with the size of the file put above.
        records.push_back({name, m >= mods, 64, text, {{at, {{0, 0xEE}}}}});
      }
    }
    dos.Put("C:\\UPDATE.BIN", update::BuildModFile(records, 11, 4, 94));
  }
  // Plays the key script that the test has put into `screen`. Keys and probes must therefore be
  // queued before this call, and the results are read after it.
  int Run(bool monochrome_flag = false) {
    World::ForwardingScreen* fwd = nullptr;
    update::Environment env{dos, console, "C:\\", [] { return false; },
                            [&] {
                              // The program owns the screen it is given and destroys it at the
                              // end. It gets a forwarder, so that `screen` itself outlives the run
                              // and can still be asked for its text, beeps and probe count.
                              fwd = new World::ForwardingScreen(screen);
                              return std::unique_ptr<platform::tui::Screen>(fwd);
                            }};
    std::vector<std::string> args;
    if (monochrome_flag) args.push_back("/B");
    return update::RunUpdate(args, env);
  }
  update::TestDos dos;
  update::StringConsole console;
  MemoryScreen screen;
};

TEST(FullScreen, IntroductionAndEsc) {
  World w;
  // A probe that is never reached checks nothing and reports nothing. This flag, like the
  // probes_run() counts in other tests, makes that a failure.
  bool seen = false;
  // Probes stand in the script among the keys. This one comes before Esc, so it sees the
  // introduction while the program waits for its first key.
  w.screen.Probe([&](const MemoryScreen& s) {
    seen = true;
    EXPECT_EQ(At(s, 1, 1, 12), " UPDATE 1.3 ");
    EXPECT_EQ(s.At(1, 1).attr, kName);
    EXPECT_EQ(At(s, 1, 16, 61), "SKAV Field Modification Installation - Update File: 04-Nov-94");
    EXPECT_EQ(s.At(1, 16).attr, kKeyBar);
    EXPECT_EQ(At(s, 4, 5, 69),
              "You are using the SKAV UPDATE program version 1.3.  This program will");
    EXPECT_EQ(At(s, 18, 5, 58), "          Press F1 for more help or Enter to begin UPDATE.");
    EXPECT_EQ(s.At(4, 5).attr, kHelp);
    EXPECT_EQ(At(s, 25, 1, 10), " F1=Help \xB3");
    EXPECT_EQ(s.At(2, 80).ch, 0xBA);  // the frame's double line
    EXPECT_EQ(s.open_windows(), 1);
  });
  w.screen.Key(key::kEsc);
  EXPECT_EQ(w.Run({}), 0);
  EXPECT_TRUE(seen);
  // Leaving must give back a blank screen in attribute 7, light grey on black, with the cursor on
  // and no window open.
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(w.screen.Text(r), std::string(80, ' '));
    EXPECT_EQ(w.screen.At(r, 40).attr, 7);
  }
  EXPECT_TRUE(w.screen.cursor_visible());
  EXPECT_EQ(w.screen.open_windows(), 0);
}

TEST(FullScreen, SecondHelpPageThenProgramList) {
  World w;
  w.screen.Extended(key::kF1);
  w.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 4, 5, 62), "The UPDATE program can also be run in a batch mode or using an");
    EXPECT_EQ(At(s, 21, 4, 72),
              "                     - Press Any Key to Continue -                      ");
  });
  // Any key leaves the second page, and it leads straight to the program list without a further
  // Enter.
  w.screen.Key('x');
  w.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 3, 12, 7), "Program");
    EXPECT_EQ(s.open_windows(), 0);
  });
  w.screen.Key(key::kEsc);
  EXPECT_EQ(w.Run({}), 0);
  EXPECT_EQ(w.screen.probes_run(), 2u);
}

TEST(FullScreen, ProgramList) {
  World w;
  w.screen.Key(key::kEnter);
  w.screen.Probe([](const MemoryScreen& s) {
    // The characters above 0x7F are line-drawing characters of code page 437: 0xBA is the double
    // vertical line of the frame, 0xC4 a single horizontal and 0xB3 a single vertical line.
    EXPECT_EQ(At(s, 3, 1, 80),
              "\xBA          Program      # Mods Issued   # Mods Not Installed   # Options       "
              "\xBA");
    EXPECT_EQ(At(s, 4, 9, 13), std::string(13, '\xC4'));
    EXPECT_EQ(At(s, 4, 41, 20), std::string(20, '\xC4'));
    // BBS.EXE: 3 mods, 2 not installed, 1 option; MAIL.OVL: 1, 1, 0.
    EXPECT_EQ(At(s, 5, 9, 64), ListRow("BBS.EXE", '3', '2', '1'));
    EXPECT_EQ(At(s, 6, 9, 64), ListRow("MAIL.OVL", '1', '1', '0'));
    EXPECT_EQ(s.At(5, 31).ch, '3');  // centred in 13 columns from 25
    EXPECT_EQ(s.At(5, 50).ch, '2');  // in 20 from 41
    EXPECT_EQ(s.At(5, 68).ch, '1');  // in 9 from 64
    EXPECT_EQ(At(s, 7, 9, 12), std::string(12, ' '));
    // The bar covers 12 columns, the length of a full 8.3 name, and not the whole row; column 21
    // is in the list colour again.
    for (int c = 9; c <= 20; ++c) EXPECT_EQ(s.At(5, c).attr, kHighlight);
    EXPECT_EQ(s.At(5, 21).attr, kList);
    EXPECT_EQ(s.At(6, 9).attr, kList);
    // 78 characters from column 2: the message bar fills the row between the two frame lines and
    // must not overwrite them.
    EXPECT_EQ(At(s, 24, 2, 78),
              "  Press F10 to install ALL MODS.  Use cursor keys to select program to zoom.  ");
    EXPECT_EQ(s.At(24, 1).ch, 0xBA);
    EXPECT_EQ(s.At(24, 2).attr, kHighlight);
    EXPECT_EQ(At(s, 25, 2, 30), "ENTER=Zoom on Selected Program");
    EXPECT_EQ(s.At(25, 2).attr, kKeyLabel);
    EXPECT_EQ(s.At(25, 33).ch, 0xB3);
    EXPECT_EQ(s.At(25, 33).attr, kKeyBar);
    EXPECT_EQ(At(s, 25, 35, 8), "ESC=Exit");
    EXPECT_EQ(At(s, 25, 46, 20), "F10=Install All Mods");
    EXPECT_EQ(At(s, 25, 69, 7), "F1=Help");
    EXPECT_FALSE(s.cursor_visible());
  });
  w.screen.Extended(key::kDown);
  w.screen.Extended(key::kDown);  // stays on the last program
  w.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(s.At(5, 9).attr, kList);
    EXPECT_EQ(s.At(6, 9).attr, kHighlight);
  });
  w.screen.Key(key::kEsc);
  EXPECT_EQ(w.Run({}), 0);
  EXPECT_EQ(w.screen.probes_run(), 2u);
}

// The list shows 18 programs, in rows 5 to 22. With 20 programs the tests can push the bar against
// both edges of the page and both ends of the list.
TEST(FullScreen, ListScrollsPast18Programs) {
  Custom u(20, 1, 0);
  u.screen.Key(key::kEnter);
  // 18 steps down from P1 reach P19, one more than fits, so the page moves by one and starts at
  // P2.
  for (int i = 0; i < 18; ++i) u.screen.Extended(key::kDown);  // to P19
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 5, 9, 6), "P2.EXE");
    EXPECT_EQ(At(s, 22, 9, 7), "P19.EXE");
    EXPECT_EQ(s.At(22, 9).attr, kHighlight);
  });
  u.screen.Extended(key::kDown);
  u.screen.Extended(key::kDown);  // P20 is the last
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 22, 9, 7), "P20.EXE");
    EXPECT_EQ(s.At(22, 9).attr, kHighlight);
  });
  // 17 steps up from P20 stay within the page P3 to P20: the bar moves and the page does not.
  for (int i = 0; i < 17; ++i) u.screen.Extended(key::kUp);  // to P3, the page's first
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 5, 9, 6), "P3.EXE");
    EXPECT_EQ(s.At(5, 9).attr, kHighlight);
    EXPECT_EQ(At(s, 22, 9, 7), "P20.EXE");
  });
  // The first step scrolls to P2, the second to P1, and the third has nowhere to go.
  u.screen.Extended(key::kUp);
  u.screen.Extended(key::kUp);
  u.screen.Extended(key::kUp);  // stays on P1
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 5, 9, 7), "P1.EXE ");
    EXPECT_EQ(s.At(5, 9).attr, kHighlight);
    EXPECT_EQ(At(s, 22, 9, 7), "P18.EXE");
  });
  u.screen.Key(key::kEsc);
  EXPECT_EQ(u.Run(), 0);
  EXPECT_EQ(u.screen.probes_run(), 4u);
}

// A mod box holds 15 rows, 7 to 21, so 16 mods just spill into a second box. Boxes start in
// columns 5, 23 and 41, the option box in column 61.
TEST(FullScreen, ZoomWith16Mods) {
  Custom u(1, 16, 0);
  u.screen.Key(key::kEnter);
  u.screen.Key(key::kEnter);
  u.screen.Probe([](const MemoryScreen& s) {
    // The title has 25 characters; of the 53 blanks left in 78 columns, 26 go before it and 27
    // after.
    EXPECT_EQ(At(s, 2, 2, 78),
              std::string(26, ' ') + "Zoom of P1.EXE Mod Status" + std::string(27, ' '));
    EXPECT_EQ(s.At(2, 2).attr, kHighlight);
    EXPECT_EQ(At(s, 4, 5, 14), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(At(s, 5, 5, 14), "\xB3  Mod \xB3Inst \xB3");
    EXPECT_EQ(At(s, 4, 23, 1), "\xDA");  // a second box
    EXPECT_EQ(At(s, 4, 41, 1), " ");     // no third one
    EXPECT_EQ(At(s, 4, 61, 1), " ");     // no option box
    // The arrow marks a mod that is not installed. The literal is split after \x10 because a hex
    // escape takes every hex digit that follows, so the 01 would become part of it.
    EXPECT_EQ(At(s, 7, 5, 14),
              "\xB3 \xCD\x10"
              "01 \xB3 No  \xB3");
    // The selection colours the number alone; the arrow beside it, in column 7, keeps the list
    // colour.
    EXPECT_EQ(s.At(7, 9).attr, kHighlight);  // mod 1 selected
    EXPECT_EQ(s.At(7, 7).attr, kList);
    EXPECT_EQ(At(s, 21, 9, 2), "15");
    EXPECT_EQ(At(s, 7, 25, 10),
              "\xCD\x10"
              "16 \xB3 No ");  // mod 16: second box, row 7
    EXPECT_EQ(At(s, 8, 27, 2), "  ");
    EXPECT_EQ(At(s, 25, 2, 11), "F2=View Mod");
    EXPECT_EQ(At(s, 25, 73, 7), "F1=Help");
    EXPECT_EQ(s.At(25, 71).ch, 0xB3);
  });
  // Right goes to the same row of the next box, 15 mods further. From 16 that would be 31, which
  // does not exist, and there is no option box, so the second press changes nothing.
  u.screen.Extended(key::kRight);  // to 16; no options, nothing further
  u.screen.Extended(key::kRight);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(s.At(7, 27).attr, kHighlight);
    EXPECT_EQ(s.At(7, 9).attr, kList);
  });
  u.screen.Extended(key::kF4);  // install mod 16
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 7, 25, 10), "  16 \xB3 Yes");
    EXPECT_EQ(s.open_windows(), 0);
  });
  u.screen.Extended(key::kF4);  // already installed
  u.screen.Probe([](const MemoryScreen& s) {
    std::string m = "Modification Has Already Been Installed.";
    // Gives the left edge of the message box, with the text two columns further in. This message
    // has 40 characters, so the corner is in column (84 - 40) / 2 = 22 and the text starts in
    // column 24. For an odd length the division rounds down.
    int col = (84 - static_cast<int>(m.size())) / 2;
    EXPECT_EQ(At(s, 12, col + 2, static_cast<int>(m.size())), m);
    EXPECT_EQ(s.At(12, col + 2).attr, kMessage);
    EXPECT_EQ(At(s, 14, col + 7, 29), "- Press any key to continue -");
    EXPECT_EQ(s.At(11, col).ch, 0xC9);  // the box's corner
  });
  // The blank closes the message box. Without it the Esc that follows would be spent on the box
  // and not leave the zoom screen.
  u.screen.Key(' ');
  u.screen.Key(key::kEsc);
  u.screen.Probe([](const MemoryScreen& s) {
    // Back on the list, counted again: 15 not installed.
    EXPECT_EQ(At(s, 5, 41, 20), std::string(9, ' ') + "15" + std::string(9, ' '));
  });
  u.screen.Key(key::kEsc);
  EXPECT_EQ(u.Run(), 0);
  EXPECT_EQ(u.screen.probes_run(), 5u);
  EXPECT_EQ(u.screen.beeps(), (std::vector<std::pair<int, int>>{{500, 100}, {1000, 200}}));
  // Byte 16 belongs to mod 16. Byte 15, mod 15's, is still 0, so F4 installed the selected mod and
  // not its neighbour.
  EXPECT_EQ(u.dos.Data("C:\\P1.EXE")[16], 0xEE);
  EXPECT_EQ(u.dos.Data("C:\\P1.EXE")[15], 0);
}

// 31 mods fill two boxes of 15 and put one mod in the third, so moves from box to box meet rows
// that exist in some boxes and not in others.
TEST(FullScreen, ZoomWith31ModsAndOptions) {
  Custom u(1, 31, 3);
  u.screen.Key(key::kEnter);
  u.screen.Key(key::kEnter);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 4, 41, 1), "\xDA");
    EXPECT_EQ(At(s, 4, 61, 15), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(At(s, 5, 61, 15), "\xB3 Option\xB3Inst \xB3");
    EXPECT_EQ(At(s, 7, 43, 7),
              "\xCD\x10"
              "31 \xB3 ");
    EXPECT_EQ(At(s, 8, 45, 2), "  ");
    EXPECT_EQ(At(s, 7, 61, 15),
              "\xB3 \xCD\x10"
              "01  \xB3 No  \xB3");
    EXPECT_EQ(At(s, 9, 65, 2), "03");
    EXPECT_EQ(At(s, 10, 65, 2), "  ");
  });
  // Right: 1 -> 16 -> 31 -> option 1 (no mod 46).
  u.screen.Extended(key::kRight);
  u.screen.Extended(key::kRight);
  u.screen.Extended(key::kRight);
  u.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(s.At(7, 65).attr, kHighlight); });
  u.screen.Extended(key::kDown);
  // Left from option 2 looks for a mod in the same row, from the nearest box outwards: 32 does not
  // exist, so 17 is taken.
  u.screen.Extended(key::kLeft);  // option 2 -> mod 17 (box 3 has no row 2)
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(s.At(8, 27).attr, kHighlight);
    EXPECT_EQ(s.At(8, 65).attr, kList);
  });
  // The way back: row 2 of the third box is empty, so Right skips it and lands on option 2 again.
  u.screen.Extended(key::kRight);  // 17 -> no 32 -> option 2
  u.screen.Extended(key::kF4);     // install option 2
  u.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(At(s, 8, 63, 11), "  02  \xB3 Yes"); });
  // The first F5 takes the option out, the second finds nothing to remove and opens the message
  // box.
  u.screen.Extended(key::kF5);  // remove it again
  u.screen.Extended(key::kF5);  // already removed
  u.screen.Probe([](const MemoryScreen& s) {
    std::string m = "Option Has Already Been Removed.";
    int col = (84 - static_cast<int>(m.size())) / 2;
    EXPECT_EQ(At(s, 12, col + 2, static_cast<int>(m.size())), m);
    // Row 8 lies above the box, which begins in row 11, so the arrow and "No" can be checked while
    // the message is still shown.
    EXPECT_EQ(At(s, 8, 63, 11),
              "\xCD\x10"
              "02  \xB3 No ");
  });
  u.screen.Key(' ');
  u.screen.Extended(key::kF10);  // all mods of the program, options stay
  u.screen.Probe([](const MemoryScreen& s) {
    std::string m = "All Required Modifications Have Been Installed.";
    // 47 characters here: (84 - 47) / 2 is 18 after rounding down, so the text starts in column
    // 20.
    int col = (84 - static_cast<int>(m.size())) / 2;
    EXPECT_EQ(At(s, 12, col + 2, static_cast<int>(m.size())), m);
  });
  u.screen.Key(' ');
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 7, 43, 7), "  31 \xB3 ");
    EXPECT_EQ(At(s, 7, 50, 3), "Yes");
    EXPECT_EQ(At(s, 7, 71, 3), "No ");
  });
  u.screen.Key(key::kEsc);
  u.screen.Key(key::kEsc);
  EXPECT_EQ(u.Run(), 0);
  EXPECT_EQ(u.screen.probes_run(), 7u);
  const auto& bytes = u.dos.Data("C:\\P1.EXE");
  for (int i = 1; i <= 31; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(i)], 0xEE) << i;
  // The options' bytes are 0: 32 and 34 were never changed, 33 was installed with F4 and removed
  // with F5, and F10 must not have brought any of them in.
  for (int i = 32; i <= 34; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(i)], 0) << i;
}

// With no mods the selection has to start in the option box, and the keys that deal with mods must
// cope with an empty list.
TEST(FullScreen, OnlyOptions) {
  Custom u(1, 0, 2);
  u.screen.Key(key::kEnter);
  u.screen.Key(key::kEnter);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(s.At(7, 65).attr, kHighlight);  // option 1 selected
    EXPECT_EQ(At(s, 4, 5, 1), "\xDA");        // the first mod box is always drawn
  });
  // F10 has nothing to install here: it says so and leaves the options alone.
  u.screen.Extended(key::kF10);
  u.screen.Probe([](const MemoryScreen& s) {
    std::string m = "There are no mandatory modifications for this program!";
    int col = (84 - static_cast<int>(m.size())) / 2;
    EXPECT_EQ(At(s, 12, col + 2, static_cast<int>(m.size())), m);
  });
  u.screen.Key(' ');
  u.screen.Extended(key::kLeft);  // no mod in any row: the selection stays
  u.screen.Extended(key::kF4);
  u.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(At(s, 7, 71, 3), "Yes"); });
  u.screen.Key(key::kEsc);
  u.screen.Key(key::kEsc);
  EXPECT_EQ(u.Run(), 0);
  EXPECT_EQ(u.screen.probes_run(), 3u);
  // With no mods before them the options start at byte 1, so option 1 is byte 1 and option 2 byte
  // 2.
  EXPECT_EQ(u.dos.Data("C:\\P1.EXE")[1], 0xEE);
  EXPECT_EQ(u.dos.Data("C:\\P1.EXE")[2], 0);
}

TEST(FullScreen, ViewerPagesA40LineText) {
  std::string text;
  // Each line must end in CR to count as text; NoTextMessage covers a text without one.
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r";
  Custom u(1, 1, 0, text);
  u.screen.Key(key::kEnter);
  u.screen.Key(key::kEnter);
  u.screen.Extended(key::kF2);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 2, 1, 80), update::Centre("Text for Field Modification", 80));
    EXPECT_EQ(s.At(2, 1).attr, kHighlight);
    EXPECT_EQ(At(s, 25, 2, 14), "PgDn=Next Page");
    EXPECT_EQ(At(s, 25, 68, 11), "\x18\x19=Navigate");
    EXPECT_EQ(At(s, 4, 4, 7), "line 1 ");
    EXPECT_EQ(At(s, 21, 4, 7), "line 18");
    EXPECT_EQ(s.At(4, 4).attr, kHelp);
    EXPECT_EQ(s.open_windows(), 1);
  });
  // A page is the 18 lines of rows 4 to 21, so the top line goes from 1 to 19 and the last one
  // shown is 36.
  u.screen.Extended(key::kPgDn);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 4, 4, 7), "line 19");
    EXPECT_EQ(At(s, 21, 4, 7), "line 36");
  });
  u.screen.Extended(key::kEnd);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 4, 4, 7), "line 36");
    EXPECT_EQ(At(s, 8, 4, 7), "line 40");
    EXPECT_EQ(At(s, 9, 4, 7), "       ");
  });
  u.screen.Extended(key::kPgDn);  // past the end: stays at 36
  // 36 - 18 = 18. Had the PgDn before it moved the text, this would not be the top line.
  u.screen.Extended(key::kPgUp);
  u.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(At(s, 4, 4, 7), "line 18"); });
  // 18 - 18 would be 0, so the top line is held at 1, and the Up after it cannot go higher either.
  u.screen.Extended(key::kPgUp);
  u.screen.Extended(key::kUp);
  u.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(At(s, 4, 4, 7), "line 1 "); });
  u.screen.Extended(key::kDown);
  u.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(At(s, 4, 4, 7), "line 2 "); });
  u.screen.Extended(key::kHome);
  u.screen.Key(key::kEsc);
  u.screen.Probe([](const MemoryScreen& s) {
    // Back on the zoom screen with its bars redrawn.
    EXPECT_EQ(At(s, 2, 28, 25), "Zoom of P1.EXE Mod Status");
    EXPECT_EQ(At(s, 25, 2, 11), "F2=View Mod");
    EXPECT_EQ(At(s, 5, 5, 14), "\xB3  Mod \xB3Inst \xB3");
    EXPECT_EQ(s.open_windows(), 0);
  });
  u.screen.Key(key::kEsc);
  u.screen.Key(key::kEsc);
  EXPECT_EQ(u.Run(), 0);
  EXPECT_EQ(u.screen.probes_run(), 7u);
}

TEST(FullScreen, NoTextMessage) {
  Custom u(1, 1, 0, "only a line without CR");
  u.screen.Key(key::kEnter);
  u.screen.Key(key::kEnter);
  u.screen.Extended(key::kF2);
  u.screen.Probe([](const MemoryScreen& s) {
    std::string m = "Sorry, there is no text available for MOD selected.";
    int col = (84 - static_cast<int>(m.size())) / 2;
    EXPECT_EQ(At(s, 12, col + 2, static_cast<int>(m.size())), m);
  });
  // Sends the two bytes of F1 one by one. If the box took just the first, the second would be left
  // for the zoom screen, which would read it as a key of its own.
  u.screen.Key(key::kExtended);  // an extended key closes the box: both bytes are taken
  u.screen.Key(key::kF1);
  u.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(s.open_windows(), 0);
    EXPECT_EQ(At(s, 2, 28, 25), "Zoom of P1.EXE Mod Status");
  });
  u.screen.Key(key::kEsc);
  u.screen.Key(key::kEsc);
  EXPECT_EQ(u.Run(), 0);
  EXPECT_EQ(u.screen.probes_run(), 2u);
}

// A plain key that closes a help window goes no further, while an extended key closes it and is
// then carried out by the screen below.
TEST(FullScreen, HelpSwallowsTheKeyThatClosesIt) {
  World w;
  w.screen.Key(key::kEnter);
  w.screen.Extended(key::kF1);
  w.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 4, 5, 62), "This screen lists all Kelmo programs for which mods may apply.");
    EXPECT_EQ(s.open_windows(), 1);
  });
  w.screen.Key(key::kEsc);  // closes the help and is ignored by the list
  w.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(s.open_windows(), 0);
    EXPECT_EQ(At(s, 5, 9, 7), "BBS.EXE");
  });
  // After a help window an extended key is still acted on.
  w.screen.Extended(key::kF1);
  // This one press does two things: it closes the help and moves the bar from BBS.EXE to MAIL.OVL,
  // which the Enter below relies on.
  w.screen.Extended(key::kDown);
  w.screen.Probe([](const MemoryScreen& s) { EXPECT_EQ(s.At(6, 9).attr, kHighlight); });
  w.screen.Key(key::kEnter);  // zoom on MAIL.OVL
  w.screen.Extended(key::kF1);
  w.screen.Probe([](const MemoryScreen& s) {
    EXPECT_EQ(At(s, 4, 5, 64), "This screen lists mods and options for the program listed on the");
  });
  w.screen.Key(key::kEsc);
  w.screen.Probe([](const MemoryScreen& s) {
    // find() counts from 0 within the 78 columns: the title has 27 characters, and (78 - 27) / 2
    // rounds down to 25.
    EXPECT_EQ(At(s, 2, 2, 78).find("Zoom of MAIL.OVL Mod Status"), 25u);
  });
  w.screen.Key(key::kEsc);
  w.screen.Key(key::kEsc);
  EXPECT_EQ(w.Run({}), 0);
  EXPECT_EQ(w.screen.probes_run(), 5u);
}

TEST(FullScreen, F10OnTheListInstallsEveryMod) {
  World w;
  w.screen.Key(key::kEnter);
  w.screen.Extended(key::kF10);
  w.screen.Probe([](const MemoryScreen& s) {
    // The counts in rows 5 and 6 are already 0 while the message is shown, so the list is counted
    // again and redrawn before the box opens.
    EXPECT_EQ(At(s, 5, 41, 20), std::string(9, ' ') + "0" + std::string(10, ' '));
    EXPECT_EQ(At(s, 6, 41, 20), std::string(9, ' ') + "0" + std::string(10, ' '));
    std::string m = "All Required Modifications Have Been Installed.";
    int col = (84 - static_cast<int>(m.size())) / 2;
    EXPECT_EQ(At(s, 12, col + 2, static_cast<int>(m.size())), m);
  });
  w.screen.Key(' ');
  w.screen.Key(key::kEsc);
  EXPECT_EQ(w.Run({}), 0);
  EXPECT_EQ(w.screen.probes_run(), 1u);
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\MAIL.OVL")[60], 0x61);
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE")[199], 0xB2);
  EXPECT_EQ(w.dos.Data("C:\\SKAV\\PROGS\\BBS.EXE")[100], w.bbs[100]);  // the option
}

// Monochrome attributes can be asked for in two ways, and both must give the same result: /B on a
// colour screen, and no switch on a screen that calls itself monochrome.
TEST(FullScreen, Monochrome) {
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    Custom u(1, 1, 0);
    MemoryScreen mono(true);
    // /B, or a screen that reports a monochrome display.
    MemoryScreen& screen = flag ? u.screen : mono;
    screen.Key(key::kEnter);
    screen.Probe([](const MemoryScreen& s) {
      EXPECT_EQ(s.At(1, 1).attr, 112);   // utility name
      EXPECT_EQ(s.At(3, 12).attr, 15);   // list text
      EXPECT_EQ(s.At(5, 9).attr, 112);   // highlight bar
      EXPECT_EQ(s.At(25, 2).attr, 127);  // key label
    });
    screen.Key(key::kEsc);
    // Builds the environment by hand because Custom::Run always uses the member `screen`, and the
    // second pass needs `mono`.
    update::Environment env{
        u.dos, u.console, "C:\\", [] { return false; },
        [&] {
          return std::unique_ptr<platform::tui::Screen>(new World::ForwardingScreen(screen));
        }};
    std::vector<std::string> args;
    if (flag) args.push_back("/B");
    EXPECT_EQ(update::RunUpdate(args, env), 0);
    EXPECT_EQ(screen.probes_run(), 1u);
  }
}

TEST(FullScreen, FatalErrorClosesTheScreenThenPrints) {
  World w;
  // MAIL.OVL is read-only: installing it sets the archive bit alone, and
  // putting read-only back fails.
  w.dos.failing_restore_path = "C:\\SKAV\\PROGS\\MAIL.OVL";
  w.screen.Key(key::kEnter);
  w.screen.Extended(key::kDown);
  w.screen.Key(key::kEnter);
  w.screen.Extended(key::kF4);
  w.screen.Key(key::kEsc);  // never read: the run has ended
  EXPECT_EQ(w.Run({}), 1);
  // The message goes to the console, so the screen has to be given back first: no window, cursor
  // on, first row blank.
  EXPECT_EQ(w.screen.open_windows(), 0);
  EXPECT_TRUE(w.screen.cursor_visible());
  EXPECT_EQ(w.screen.Text(1), std::string(80, ' '));
  const std::string& out = w.console.text();
  // Skips the banner. The rest must match to the end, so nothing else is printed after the error.
  EXPECT_EQ(out.substr(out.find("Reading")),
            "Reading Files, one moment ... \n"
            "I/O error 5 restoring attributes of C:\\SKAV\\PROGS\\MAIL.OVL!\n");
}

TEST(FullScreen, EndOfInputLeaves) {
  // A keyboard that ends (a closed terminal) leaves every screen.
  World w;
  w.screen.Key(key::kEnter);
  w.screen.Key(key::kEnter);
  w.screen.Extended(key::kF2);
  // The script runs dry after F2, three levels deep. Every loop that waits for a key has to take
  // the end of input as a reason to leave, or this call would not return.
  EXPECT_EQ(w.Run({}), 0);
  EXPECT_EQ(w.screen.open_windows(), 0);
}

}  // namespace
}  // namespace update_tests
