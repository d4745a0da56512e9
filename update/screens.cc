// The full-screen interface. Every screen draws itself completely and then
// loops over keys; windows opened on top restore what they covered.
//
// Key handling: a key byte 0 is followed by a scan code (an extended key).
// The key that closes a help window is left for the screen below, which
// ignores it when it is a normal key (so Esc closes the help without
// leaving the screen) and acts on it when it is an extended key. When the keyboard ends
// (key::kNone) every screen leaves as with Esc, so the utility always ends.
#include "update/screens.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "update/patch.h"
#include "update/text.h"

namespace update {

namespace {

namespace key = platform::tui::key;
using platform::tui::Frame;

// Runs the interactive session as nested calls: the introduction calls the program list, the list
// calls the zoom of one program, and the zoom calls the text viewer, each returning to its caller.
// Installs and removals from the list and the zoom go through one helper around the patch engine;
// the list then counts the installed flags again before it shows its numbers. A fatal error or the
// end of the keyboard is kept in a member, so the list and zoom loops unwind in turn. Rows and
// columns count from 1 on a screen of 25 by 80.
constexpr int kListRows = 18;     // programs per page of the list
// Eighteen rows from here end at row 22, clear of the headings on rows 3 and 4 and of the
// highlight bar on row 24.
constexpr int kListFirstRow = 5;  // row of the first program
constexpr int kBoxMods = 15;      // mods per box
// Three boxes of kBoxMods. The cap limits only what is drawn and selected; InstallAll walks the
// whole mod list.
constexpr int kMaxShownMods = 45;
constexpr int kMaxShownOptions = 15;
// The text window covers rows 3 to 22, so 18 lines fill its inside, rows 4 to 21. The help pages
// must keep to the same height.
constexpr int kViewerLines = 18;
constexpr std::size_t kViewerWidth = 72;

constexpr char kVertical = '\xB3';
constexpr std::uint8_t kDoubleVertical = 0xBA;
constexpr char kHorizontal = '\xC4';
// Two characters wide, so DrawMarks erases it with two blanks.
constexpr std::string_view kMarker = "\xCD\x10";  // ═►

// A key as the screens see it.
struct Key {
  bool none = false;      // the keyboard has ended
  bool extended = false;  // code is a scan code
  int code = 0;
  // A scan code and a character can have the same number: 68 is F10 as a scan code but the letter
  // D as a byte. Hence both tests look at `extended` before the code.
  bool Is(int scan) const { return extended && code == scan; }
  bool IsNormal(int byte) const { return !none && !extended && code == byte; }
};

// Help texts. The first line of each page is fixed; the rest describes the
// screens.
constexpr std::string_view kIntroText[] = {
    "You are using the SKAV UPDATE program version 1.3.  This program will",
    "install the field modifications (mods) and options issued for your",
    "SKAV programs.  The programs are looked for in the current directory",
    "and in the directories of your PATH and SKAVPATH variables.",
    "",
    "The next screen lists every program for which mods were issued, with",
    "the number of mods issued, the number of mods not yet installed and",
    "the number of options.  Select a program with the cursor keys and",
    "press Enter to zoom on it, or press F10 to install every mod.",
    "",
    "The zoom screen shows each mod and option of one program and whether",
    "it is installed.  There you can view the text of a mod, install it",
    "or uninstall it, one at a time.",
    "",
    "          Press F1 for more help or Enter to begin UPDATE.",
};
constexpr std::string_view kNoticeLines[] = {
    "Copyright (C) Kelmo Technical Services.",
    "All rights reserved.",
};
constexpr std::string_view kBatchHelpText[] = {
    "The UPDATE program can also be run in a batch mode or using an",
    "alternate update file.  Enter \"UPDATE /?\" at the DOS prompt to see",
    "the batch forms:",
    "",
    "    UPDATE ALL [Report File]      installs every mod not installed",
    "    UPDATE REMOVE [Report File]   removes every installed mod",
    "    UPDATE STATUS <Report File>   writes a status report",
    "",
    "With a report file, the description of every mod installed or",
    "removed is added to the report.",
    "",
    "Options are optional modifications: they change how a program works",
    "and are never installed by ALL or F10.  Install or remove them one",
    "at a time from the zoom screen of their program, after reading their",
    "text with F2.",
    "",
};
constexpr std::string_view kListHelpText[] = {
    "This screen lists all Kelmo programs for which mods may apply.",
    "",
    "  Program               the name of the program file found",
    "  # Mods Issued         how many mods were issued for it",
    "  # Mods Not Installed  how many of them are not yet installed",
    "  # Options             how many options were issued for it",
    "",
    "Every mod that is not installed should be installed: mods correct",
    "faults of the program.  Options are installed only when wanted.",
    "",
    "Keys:",
    "  Enter  zoom on the selected program: view, install and remove its",
    "         mods and options one at a time",
    "  Esc    leave UPDATE",
    "  F10    install every mod that is not installed, in every program",
    "",
    "",
    "                 - Press Any Key to Continue -",
};
constexpr std::string_view kZoomHelpText[] = {
    "This screen lists mods and options for the program listed on the",
    "top line.  Mods are shown in up to three boxes of fifteen, options",
    "in the box at the right.  The Inst column says Yes for an installed",
    "mod or option and No for one that is not installed; an arrow marks",
    "each one that is not installed.",
    "",
    "Use the cursor keys to select a mod or option.",
    "",
    "Keys:",
    "  F2   view the text of the selected mod or option",
    "  F4   install the selected mod or option",
    "  F5   uninstall the selected mod or option",
    "  Esc  return to the program list",
    "  F10  install every mod of this program that is not installed",
    "",
    "",
    "",
    "                 - Press Any Key to Continue -",
};

class FullScreen {
 public:
  // The session and the screen are held by reference and must outlive this object; the palette is
  // copied.
  FullScreen(Session& s, platform::tui::Screen& screen, const Palette& p)
      : s_(s), scr_(screen), pal_(p) {}

  // Introduction returns only when the user has left or the run has ended, so fatal_ is final
  // here. It is empty after a normal exit.
  std::optional<Fatal> Run() {
    Introduction();
    return fatal_;
  }

 private:
  // --- keys --------------------------------------------------------------
  Key RawKey() {
    Key k;
    int b = scr_.ReadKey();
    if (b == key::kNone) {
      k.none = true;
      return k;
    }
    if (b == key::kExtended) {
      int scan = scr_.ReadKey();
      // A keyboard that ends between the two bytes of an extended key counts as ended, not as a
      // key with a missing scan code.
      if (scan == key::kNone) {
        k.none = true;
        return k;
      }
      k.extended = true;
      k.code = scan;
      return k;
    }
    k.code = b;
    return k;
  }
  // The next key a screen acts on. The key that closed a help window comes
  // back here once: a normal one is ignored, an extended one acted on.
  Key NextKey() {
    // Read by the list, the zoom and the viewer. The key is copied out and cleared before it is
    // judged, so it is delivered at most once; a normal key falls through to a fresh read.
    if (after_help_) {
      Key k = *after_help_;
      after_help_.reset();
      if (k.extended) return k;
    }
    return RawKey();
  }

  // --- drawing helpers ----------------------------------------------------
  void Put(int row, int col, std::string_view text, std::uint8_t attr) {
    scr_.Write(row, col, text, attr);
  }
  // A key bar: labels at their columns, separators between.
  struct Label {
    int col;
    std::string_view text;
  };
  void KeyBar(std::initializer_list<Label> labels, std::initializer_list<int> separators) {
    // The fill comes first because it would wipe out the labels and separators. Callers choose
    // columns that do not overlap, such as a separator at 33 between labels at 2 and 35.
    scr_.Fill(25, 1, 1, 80, ' ', pal_.key_bar);
    for (const Label& l : labels) Put(25, l.col, l.text, pal_.key_label);
    for (int c : separators) Put(25, c, std::string(1, kVertical), pal_.key_bar);
  }
  void DrawFrame() {
    // The whole screen is cleared first and the bars are laid over it. The side lines start at row
    // 2 and run 23 rows, to row 24, leaving rows 1 and 25 to the title and key bars.
    scr_.Fill(1, 1, 25, 80, ' ', pal_.list);
    scr_.Fill(1, 1, 1, 80, ' ', pal_.title);
    scr_.Fill(25, 1, 1, 80, ' ', pal_.key_bar);
    scr_.Fill(2, 1, 23, 1, kDoubleVertical, pal_.list);
    scr_.Fill(2, 80, 23, 1, kDoubleVertical, pal_.list);
    Put(1, 1, " UPDATE 1.3 ", pal_.name);
    Put(1, 16, "SKAV Field Modification Installation - Update File: " + s_.issue_date_long(),
        pal_.key_bar);
  }
  void HighlightRow(int row, std::string_view text) {
    // Column 2 plus 78 columns ends at column 79, so the side lines in columns 1 and 80 stay.
    scr_.Fill(row, 2, 1, 78, ' ', pal_.highlight);
    Put(row, 2, Centre(text, 78), pal_.highlight);
  }

  // Shows a help page in the help window and closes it on any key, which is
  // left for the screen below.
  template <std::size_t N>
  void HelpWindow(const std::string_view (&lines)[N]) {
    // The array length comes from the argument, so each line of the page takes one row from row 4
    // on. A page of 18 lines ends on row 21, the last inside the window; a longer one would run
    // over the frame.
    scr_.OpenWindow(3, 3, 20, 74, pal_.help, pal_.help, Frame::kDoubleTop);
    int row = 4;
    for (std::string_view l : lines) Put(row++, 5, l, pal_.help);
    scr_.HideCursor();
    // RawKey is used, not NextKey, because this key must be a new one. It is stored only after a
    // real read; the end of the keyboard sets the flag that Leaving tests instead.
    Key k = RawKey();
    scr_.CloseWindow();
    if (k.none) {
      keyboard_ended_ = true;
    } else {
      after_help_ = k;
    }
  }

  void MessageBox(std::string_view message) {
    scr_.Beep(500, 100);
    scr_.Beep(1000, 200);
    int len = static_cast<int>(message.size());
    // The window is four columns wider than the message: two for the frame and two for blanks. A
    // message of 47 characters gives column 18 and width 51, so the box spans columns 18 to 68
    // with 49 inside. The prompt below has 29 characters, so a message needs at least 27 for the
    // prompt to fit.
    int col = (84 - len) / 2;
    scr_.OpenWindow(11, col, 5, len + 4, pal_.message, pal_.message, Frame::kDouble);
    auto width = static_cast<std::size_t>(len + 2);
    Put(12, col + 1, Centre(message, width), pal_.message);
    Put(14, col + 1, Centre("- Press any key to continue -", width), pal_.message);
    scr_.HideCursor();
    Key k = RawKey();
    // The flag is only ever raised here, never cleared. Unlike the key that closes a help window,
    // this key is dropped and does not reach the screen below.
    keyboard_ended_ = keyboard_ended_ || k.none;
    scr_.RestoreCursor();
    scr_.CloseWindow();
  }

  // Leaves its window open: the caller must call CloseWindow when the work is done, on the failure
  // path too. The flush is here because work follows, not a key read.
  void OpenProgress(std::string_view text) {
    scr_.OpenWindow(5, 20, 3, 40, pal_.progress, pal_.progress, Frame::kSingle);
    Put(6, 21, Centre(text, 38), pal_.progress);
    scr_.Flush();
  }

  // One install or removal through the patch engine; the result is not
  // shown (the Yes/No marks tell).
  void Installing(Program& p, ModEntry& e, bool install) {
    scr_.OpenWindow(10, 20, 5, 40, pal_.progress, pal_.progress, Frame::kDouble);
    Put(11, 22, "Program Name: " + p.name, pal_.progress);
    // Both words are padded to 13 characters, so the kind and number that follow start in the same
    // column for an install and a removal.
    std::string what = install ? "Installing:  " : "Uninstalling:";
    what += e.option ? " Option #" : " Modification #";
    what += std::to_string(e.number());
    Put(12, 22, what, pal_.progress);
    Put(13, 21, Centre("* ONE MOMENT *", 38), pal_.progress);
    scr_.HideCursor();
    scr_.Flush();
    PatchOutcome out = Patch(s_, p, e, install);
    // Keeps the first fatal error, which is the one Run returns. Other outcomes are dropped, so
    // callers test fatal_ and read the result of the patch from the entry's installed flag.
    if (out.fatal && !fatal_) fatal_ = out.fatal;
    scr_.CloseWindow();
  }

  // Installs every mod of `p` that is not installed. False on a fatal error.
  bool InstallAll(Program& p) {
    // Goes by reference because the patch engine works on the entry itself. With mod 1 installed
    // and mods 2 and 3 not, it patches 2 and then 3. Options are left alone, and a program without
    // mods gives true at once.
    for (ModEntry& m : p.mods) {
      if (m.installed) continue;
      Installing(p, m, true);
      if (fatal_) return false;
    }
    return true;
  }

  // Tested at the top of the list and zoom loops, so an end noticed inside a window or a nested
  // screen closes each level in turn without waiting for another key.
  bool Leaving() const { return fatal_.has_value() || keyboard_ended_; }

  // --- introduction -------------------------------------------------------
  void Introduction() {
    DrawFrame();
    // The 15 lines of the introduction take rows 4 to 18, which leaves rows 20 and 21 for the
    // notice.
    scr_.OpenWindow(3, 3, 20, 74, pal_.help, pal_.help, Frame::kDoubleTop);
    int row = 4;
    for (std::string_view l : kIntroText) Put(row++, 5, l, pal_.help);
    Put(20, 5, Centre(kNoticeLines[0], 70), pal_.help);
    Put(21, 5, Centre(kNoticeLines[1], 70), pal_.help);
    scr_.Fill(25, 1, 1, 80, ' ', pal_.key_bar);
    Put(25, 1, " F1=Help", pal_.key_label);
    Put(25, 10, std::string(1, kVertical), pal_.key_bar);
    scr_.HideCursor();
    for (;;) {
      Key k = RawKey();
      if (k.none || k.IsNormal(key::kEsc)) {
        scr_.CloseWindow();
        ClearAndLeave();
        return;
      }
      if (k.IsNormal(key::kEnter)) {
        // The window is closed before the list starts, because ProgramList draws the full screen
        // and runs until the user leaves.
        scr_.CloseWindow();
        ProgramList();
        return;
      }
      if (k.Is(key::kF1)) {
        // Reuses the open window by clearing only its inside, rows 4 to 21 and columns 4 to 75.
        // Whatever key is pressed next, Esc included, goes on to the program list; only the end of
        // the keyboard leaves.
        scr_.Fill(4, 4, 18, 72, ' ', pal_.help);
        int r = 4;
        for (std::string_view l : kBatchHelpText) Put(r++, 5, l, pal_.help);
        Put(21, 4, Centre("- Press Any Key to Continue -", 72), pal_.help);
        Key any = RawKey();
        scr_.CloseWindow();
        if (any.none) {
          ClearAndLeave();
          return;
        }
        ProgramList();
        return;
      }
    }
  }

  void ClearAndLeave() {
    // Attribute 7 is the usual light grey on black of a text screen. The cursor is restored here
    // because the screens hide it while they run.
    scr_.Fill(1, 1, 25, 80, ' ', 7);
    scr_.RestoreCursor();
    scr_.Flush();
  }

  // --- program list -------------------------------------------------------
  void DrawList() {
    DrawFrame();
    Put(3, 12, "Program", pal_.list);
    Put(3, 25, "# Mods Issued", pal_.list);
    Put(3, 41, "# Mods Not Installed", pal_.list);
    Put(3, 64, "# Options", pal_.list);
    // Each rule over a number column is as wide as its heading (13, 20 and 9), and DrawListRows
    // centres the numbers in those same widths. Change them together.
    Put(4, 9, std::string(13, kHorizontal), pal_.list);
    Put(4, 25, std::string(13, kHorizontal), pal_.list);
    Put(4, 41, std::string(20, kHorizontal), pal_.list);
    Put(4, 64, std::string(9, kHorizontal), pal_.list);
    HighlightRow(24, "Press F10 to install ALL MODS.  Use cursor keys to select program to zoom.");
    KeyBar({{2, "ENTER=Zoom on Selected Program"},
            {35, "ESC=Exit"},
            {46, "F10=Install All Mods"},
            {69, "F1=Help"}},
           {33, 44, 67});
    DrawListRows();
  }

  void DrawListRows() {
    // Clears the page first, so a page with fewer programs leaves no old rows behind.
    scr_.Fill(kListFirstRow, 2, kListRows, 78, ' ', pal_.list);
    int count = static_cast<int>(s_.programs.size());
    for (int i = 0; i < kListRows && top_ + i < count; ++i) {
      const Program& p = s_.programs[static_cast<std::size_t>(top_ + i)];
      int row = kListFirstRow + i;
      Put(row, 9, p.name, pal_.list);
      Put(row, 25, Centre(std::to_string(p.mod_count()), 13), pal_.list);
      // Depends on an up-to-date installed_count: 12 mods with 9 installed show 3. RecountAll must
      // therefore run after patching and before this.
      Put(row, 41, Centre(std::to_string(p.mod_count() - p.installed_count), 20), pal_.list);
      Put(row, 64, Centre(std::to_string(p.option_count()), 9), pal_.list);
    }
    // Turns the index into a screen row: program 20 with top_ at 5 is on row 20. This needs
    // selected_ to lie within the page. Twelve columns hold a DOS name of 8.3 form.
    scr_.SetAttribute(kListFirstRow + selected_ - top_, 9, 1, 12, pal_.highlight);
    scr_.HideCursor();
  }

  void RecountAll() {
    for (Program& p : s_.programs) p.Recount();
  }

  void ProgramList() {
    selected_ = 0;
    top_ = 0;
    DrawList();
    // Taken once, since neither this screen nor the ones it calls add or remove programs.
    int count = static_cast<int>(s_.programs.size());
    for (;;) {
      if (Leaving()) break;
      Key k = NextKey();
      if (k.none || k.IsNormal(key::kEsc)) break;
      if (k.Is(key::kDown) || k.Is(key::kUp)) {
        int next = selected_ + (k.Is(key::kDown) ? 1 : -1);
        // The selection stops at both ends of the list and does not wrap round.
        if (next < 0 || next >= count) continue;
        selected_ = next;
        // The page turns so that the selected program is on its first or
        // last row.
        if (selected_ < top_) top_ = selected_;
        // Moving down from index 17 to 18 with top_ at 0 gives top_ 1, so the page moves by one
        // program and shows 1 to 18.
        if (selected_ >= top_ + kListRows) top_ = selected_ - kListRows + 1;
        DrawListRows();
      } else if (k.IsNormal(key::kEnter)) {
        platform::tui::SavedRect saved = scr_.Save(1, 1, 25, 80);
        Zoom(s_.programs[static_cast<std::size_t>(selected_)]);
        scr_.Restore(saved);
        // The zoom may have changed installed flags, so the restored picture can hold old numbers.
        // Count first, then draw.
        RecountAll();
        DrawList();
      } else if (k.Is(key::kF10)) {
        OpenProgress("INSTALLING ALL MODS");
        for (Program& p : s_.programs) {
          if (!InstallAll(p)) break;
        }
        // Closes the progress window before the fatal test, so it is taken down on both paths.
        scr_.CloseWindow();
        if (fatal_) break;
        RecountAll();
        DrawList();
        MessageBox("All Required Modifications Have Been Installed.");
      } else if (k.Is(key::kF1)) {
        HelpWindow(kListHelpText);
      }
    }
    ClearAndLeave();
  }

  // --- zoom ---------------------------------------------------------------
  struct Selection {
    // At most one of the two is above 0, and it counts from 1. Both are 0 when the program has
    // neither mods nor options.
    int mod = 0;
    int option = 0;
  };

  static int ShownMods(const Program& p) { return std::min(p.mod_count(), kMaxShownMods); }
  static int ShownOptions(const Program& p) { return std::min(p.option_count(), kMaxShownOptions); }

  // Kept apart from DrawZoom so that the bars alone can be drawn again after the text viewer.
  void DrawZoomBars(const Program& p) {
    HighlightRow(2, "Zoom of " + p.name + " Mod Status");
    HighlightRow(24, "Use cursor keys to select Mod or Option.  Press F10 to install all Mods.");
    KeyBar({{2, "F2=View Mod"},
            {16, "F4=Install"},
            {29, "F5=Uninstall"},
            {44, "ESC=Exit"},
            {55, "F10=Install All"},
            {73, "F1=Help"}},
           {14, 27, 42, 53, 71});
  }

  void DrawZoom(const Program& p) {
    DrawFrame();
    DrawZoomBars(p);
    // 15 mods need one box, 16 need two and 31 need three. One box is drawn even when there are no
    // mods.
    int boxes = p.mod_count() > 30 ? 3 : p.mod_count() > 15 ? 2 : 1;
    for (int b = 0; b < boxes; ++b) {
      int col = 5 + 18 * b;
      Put(4, col, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xBF", pal_.list);
      Put(5, col, "\xB3  Mod \xB3Inst \xB3", pal_.list);
      Put(6, col, "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xB4", pal_.list);
      for (int r = 7; r <= 21; ++r) Put(r, col, "\xB3      \xB3     \xB3", pal_.list);
      Put(22, col, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xD9", pal_.list);
    }
    if (p.option_count() > 0) {
      Put(4, 61, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xBF", pal_.list);
      Put(5, 61, "\xB3 Option\xB3Inst \xB3", pal_.list);
      Put(6, 61, "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xB4", pal_.list);
      for (int r = 7; r <= 21; ++r) Put(r, 61, "\xB3       \xB3     \xB3", pal_.list);
      Put(22, 61, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xD9", pal_.list);
    }
    DrawMarks(p);
    scr_.HideCursor();
  }

  // Numbers, arrows and Yes/No of every shown mod and option, with the
  // selected number highlighted.
  void DrawMarks(const Program& p) {
    for (int k = 1; k <= ShownMods(p); ++k) {
      const ModEntry& m = p.mods[static_cast<std::size_t>(k - 1)];
      // Mods run down a box and then on to the next one. Mod 17 has box 1, row 6 + 1 + 1 = 8 and
      // column 9 + 18 = 27.
      int box = (k - 1) / kBoxMods;
      int row = 6 + (k - 1) % kBoxMods + 1;
      int col = 9 + 18 * box;
      bool sel = sel_.mod == k;
      Put(row, col, TwoDigits(k), sel ? pal_.highlight : pal_.list);
      Put(row, col - 2, m.installed ? std::string_view("  ") : kMarker, pal_.list);
      // The blank after No overwrites the last letter of an earlier Yes, since the marks are drawn
      // over the old ones without clearing.
      Put(row, col + 5, m.installed ? "Yes" : "No ", pal_.list);
    }
    for (int k = 1; k <= ShownOptions(p); ++k) {
      const ModEntry& o = p.options[static_cast<std::size_t>(k - 1)];
      int row = 6 + k;
      bool sel = sel_.option == k;
      Put(row, 65, TwoDigits(k), sel ? pal_.highlight : pal_.list);
      Put(row, 63, o.installed ? std::string_view("  ") : kMarker, pal_.list);
      Put(row, 71, o.installed ? "Yes" : "No ", pal_.list);
    }
  }

  ModEntry* Selected(Program& p) {
    // The pointer leads into the program's own list, so a patch through it changes the real entry.
    // Null means nothing can be selected, and callers skip the key.
    if (sel_.mod > 0) return &p.mods[static_cast<std::size_t>(sel_.mod - 1)];
    if (sel_.option > 0) return &p.options[static_cast<std::size_t>(sel_.option - 1)];
    return nullptr;
  }

  void MoveSelection(const Program& p, const Key& k) {
    int mods = ShownMods(p);
    int options = ShownOptions(p);
    Selection next = sel_;
    if (k.Is(key::kUp)) {
      // Only the kind that is selected moves, because the other is 0 and fails its test. The
      // selection stops at 1 and at the last shown entry.
      if (next.mod > 1) --next.mod;
      if (next.option > 1) --next.option;
    } else if (k.Is(key::kDown)) {
      if (next.mod > 0 && next.mod < mods) ++next.mod;
      if (next.option > 0 && next.option < options) ++next.option;
    } else if (k.Is(key::kLeft)) {
      if (next.option > 0) {
        // The rightmost mod box with a mod in this row.
        for (int box = 2; box >= 0; --box) {
          int m = box * kBoxMods + next.option;
          if (m <= mods) {
            next = Selection{m, 0};
            break;
          }
        }
      } else if (next.mod > kBoxMods) {
        next.mod -= kBoxMods;
      }
    } else if (k.Is(key::kRight)) {
      // Reaching the option branch below implies there is at least one option, so the minimum
      // there is never 0. With 20 mods and 4 options, mod 3 moves to 18, while mod 10 would be 25
      // and so goes to option 4.
      if (next.mod > 0 && (next.mod + kBoxMods <= mods || options > 0)) {
        int m = next.mod + kBoxMods;
        if (m <= mods) {
          next.mod = m;
        } else {
          int row = (next.mod - 1) % kBoxMods + 1;
          next = Selection{0, std::min(row, options)};
        }
      }
    }
    sel_ = next;
  }

  void Zoom(Program& p) {
    // Starts on the first mod, else on the first option, else on nothing.
    sel_ = p.mod_count() > 0 ? Selection{1, 0} : Selection{0, p.option_count() > 0 ? 1 : 0};
    DrawZoom(p);
    for (;;) {
      if (Leaving()) return;
      Key k = NextKey();
      if (k.none || k.IsNormal(key::kEsc)) return;
      if (k.Is(key::kUp) || k.Is(key::kDown) || k.Is(key::kLeft) || k.Is(key::kRight)) {
        MoveSelection(p, k);
        DrawMarks(p);
      } else if (k.Is(key::kF2)) {
        ModEntry* e = Selected(p);
        if (e == nullptr) continue;
        OpenProgress("EXTRACTING TEXT - ONE MOMENT");
        Description d;
        std::optional<Fatal> f = ReadDescription(s_, *e, d);
        // The progress window closes before the result is looked at, so neither the error return
        // nor the viewer leaves it open.
        scr_.CloseWindow();
        if (f) {
          fatal_ = f;
          return;
        }
        if (d.line_count != 0) {
          Viewer(d);
        } else {
          MessageBox("Sorry, there is no text available for MOD selected.");
        }
        // The viewer writes on rows 2, 24 and 25 outside its window, so closing that window does
        // not bring back the zoom's headings and key labels.
        DrawZoomBars(p);
      } else if (k.Is(key::kF4) || k.Is(key::kF5)) {
        ModEntry* e = Selected(p);
        if (e == nullptr) continue;
        bool install = k.Is(key::kF4);
        // One test covers both keys: F4 on an installed entry and F5 on one that is not installed
        // have nothing to do and only show a message.
        if (e->installed == install) {
          if (install) {
            MessageBox(e->option ? "Option Has Already Been Installed."
                                 : "Modification Has Already Been Installed.");
          } else {
            MessageBox(e->option ? "Option Has Already Been Removed."
                                 : "Modification Has Already Been Removed.");
          }
        } else {
          Installing(p, *e, install);
        }
        DrawMarks(p);
      } else if (k.Is(key::kF10)) {
        if (p.mod_count() == 0) {
          MessageBox("There are no mandatory modifications for this program!");
        } else {
          OpenProgress("INSTALLING ALL MODS");
          InstallAll(p);
          scr_.CloseWindow();
          // No marks are drawn on a fatal error; the return lets ProgramList see fatal_ and leave
          // as well.
          if (fatal_) return;
          MessageBox("All Required Modifications Have Been Installed.");
        }
        DrawMarks(p);
      } else if (k.Is(key::kF1)) {
        HelpWindow(kZoomHelpText);
      }
    }
  }

  // --- text viewer --------------------------------------------------------
  void DrawViewerLines(const Description& d, int top) {
    scr_.Fill(4, 4, kViewerLines, 72, ' ', pal_.help);
    for (int i = 0; i < kViewerLines; ++i) {
      // `top` counts lines from 1 and the vector from 0, so top 1 shows elements 0 to 17. The loop
      // stops at the end of the text, leaving the cleared rows blank.
      auto index = static_cast<std::size_t>(top - 1 + i);
      if (index >= d.lines.size()) break;
      // Cuts a long line at the window's inside width; a shorter line is taken whole.
      Put(4 + i, 4, std::string_view(d.lines[index]).substr(0, kViewerWidth), pal_.help);
    }
  }

  void Viewer(const Description& d) {
    scr_.Fill(2, 1, 1, 80, ' ', pal_.highlight);
    scr_.Fill(24, 1, 1, 80, ' ', pal_.highlight);
    Put(2, 1, Centre("Text for Field Modification", 80), pal_.highlight);
    KeyBar({{2, "PgDn=Next Page"},
            {19, "PgUp=Prev Page"},
            {36, "Home=BOF"},
            {47, "End=EOF"},
            {57, "Esc=Exit"},
            {68, "\x18\x19=Navigate"}},
           {17, 34, 45, 55, 66});
    scr_.OpenWindow(3, 3, 20, 74, pal_.help, pal_.help, Frame::kDoubleTop);
    scr_.HideCursor();
    // Zoom calls this only with a line count other than 0, and `top` starts at the first line.
    const int n = d.line_count;
    int top = 1;
    DrawViewerLines(d, top);
    for (;;) {
      Key k = NextKey();
      // Breaking out alone would only close the viewer; the flag makes the zoom and the list leave
      // too.
      if (k.none) keyboard_ended_ = true;
      if (k.none || k.IsNormal(key::kEsc)) break;
      int next = top;
      if (k.Is(key::kHome)) {
        next = 1;
      } else if (k.Is(key::kUp)) {
        if (top > 1) next = top - 1;
      } else if (k.Is(key::kPgUp)) {
        next = top < 19 ? 1 : top - kViewerLines;
      } else if (k.Is(key::kEnd)) {
        next = n >= 19 ? n - n % kViewerLines : 1;
      } else if (k.Is(key::kDown)) {
        // Goes on until the last line is at the top of the window.
        if (top < n) next = top + 1;
      } else if (k.Is(key::kPgDn)) {
        if (n >= 19) {
          next = top + kViewerLines;
          // A step past the end lands where End does: with 40 lines, 25 + 18 = 43 becomes 36.
          if (next > n) next = n - n % kViewerLines;
        }
      }
      // Draws again only when the position changed, so other keys and moves at the ends cost
      // nothing.
      if (next != top) {
        top = next;
        DrawViewerLines(d, top);
      }
    }
    scr_.CloseWindow();
  }

  Session& s_;
  platform::tui::Screen& scr_;
  Palette pal_;
  std::optional<Fatal> fatal_;
  std::optional<Key> after_help_;  // the key that closed a help window
  bool keyboard_ended_ = false;
  int selected_ = 0;  // index of the selected program
  int top_ = 0;       // index of the first program on the page
  // Set anew by each call of Zoom, while selected_ and top_ keep the place in the list.
  Selection sel_;
};

}  // namespace

std::optional<Fatal> RunFullScreen(Session& session, platform::tui::Screen& screen,
                                   bool monochrome) {
  // Either the caller's setting or the screen's own report is enough to choose the monochrome
  // palette.
  const Palette& palette =
      (monochrome || screen.IsMonochrome()) ? kMonochromePalette : kColourPalette;
  FullScreen ui(session, screen, palette);
  return ui.Run();
}

}  // namespace update
