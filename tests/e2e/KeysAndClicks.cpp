#include "KeysAndClicks.h"

#include <gtest/gtest.h>

namespace {

TInputCase Ends(std::string name, std::vector<std::string> keys, std::string layout = "us",
                unsigned systems = AllSystems) {
  return {std::move(name), std::move(keys), TButton::Left, true, std::move(layout), systems};
}

TInputCase Stays(std::string name, std::vector<std::string> keys, std::string layout = "us",
                 unsigned systems = AllSystems) {
  return {std::move(name), std::move(keys), TButton::Left, false, std::move(layout), systems};
}

TInputCase Click(std::string name, TButton button, bool ends) {
  return {std::move(name), {}, button, ends};
}

}  // namespace

const std::vector<TInputCase>& InputCases() {
  static const std::vector<TInputCase> cases{
      // A key that types a character ends it.
      Ends("Esc", {"Escape"}),
      Ends("Enter", {"Return"}),
      Ends("Space", {"space"}),
      Ends("Backspace", {"BackSpace"}),
      Ends("letter", {"a"}),
      Ends("digit", {"7"}),
      Ends("punctuation", {"comma"}),
      Ends("Shift+letter", {"Shift_L", "q"}),
      Ends("Ctrl+letter", {"Control_L", "c"}),
      // Control characters too: only the Tab key itself is excepted, not the
      // tab character Ctrl+I types.
      Ends("Ctrl+I", {"Control_L", "i"}),
      Ends("Ctrl+Space", {"Control_L", "space"}),
      Ends("Ctrl+Shift+2 (the character 0)", {"Control_L", "Shift_L", "2"}),
      // On Windows and GNOME Alt+F4 is the system's close request.
      Ends("Alt+F4, a close request", {"Alt_L", "F4"}, "us", Wine | GnomeShell),

      // A key that types no character, or types with Alt held, does not.
      Stays("Tab", {"Tab"}),
      Stays("Shift+Tab", {"Shift_L", "Tab"}),
      Stays("Shift", {"Shift_L"}),
      Stays("Ctrl", {"Control_L"}),
      Stays("Alt", {"Alt_L"}),
      Stays("arrow", {"Left"}),
      Stays("F1", {"F1"}),
      Stays("F10", {"F10"}),
      Stays("Alt+letter", {"Alt_L", "x"}),
      // Delete types nothing on Windows; X and xkb give it DEL, which must
      // not count.
      Stays("Delete", {"Delete"}),

      // A left click ends it; the other buttons do not.
      Click("left click", TButton::Left, true),
      Click("right click", TButton::Right, false),
      Click("middle click", TButton::Middle, false),

      // On a German layout AltGr types characters (it is not Alt), and a dead
      // key waits for the next key.
      Ends("AltGr+q types @", {"ISO_Level3_Shift", "q"}, "de", X11 | Wayland),
      Stays("dead circumflex alone", {"dead_circumflex"}, "de", X11 | Wayland),
      Ends("dead circumflex then e", {"dead_circumflex", "e"}, "de", X11 | Wayland),
      Ends("umlaut", {"odiaeresis"}, "de", X11 | Wayland),
      Stays("Alt+letter", {"Alt_L", "x"}, "de", X11 | Wayland),

      // Letters of another script type as well.
      Ends("Cyrillic letter", {"Cyrillic_ef"}, "ru", X11 | Wayland),
      Stays("Alt+Cyrillic letter", {"Alt_L", "Cyrillic_ef"}, "ru", X11 | Wayland),
  };
  return cases;
}

void RunInputCases(TDisplaySystem system, const std::string& layout, TInputSession& session) {
  int run = 0;
  for (const TInputCase& c : InputCases()) {
    if (!(c.Systems & system) || c.Layout != layout) continue;
    SCOPED_TRACE(c.Name + " (" + c.Layout + ")");
    ++run;
    session.Start(c.Layout);
    if (::testing::Test::HasFatalFailure()) return;
    if (c.Keys.empty())
      session.Click(c.Button);
    else
      session.Press(c.Keys);
    if (!c.Ends) {
      session.ExpectStillRunning();
      // A click, not a key: after a dead key the next key may be taken.
      session.Click(TButton::Left);
    }
    session.ExpectExit();
  }
  EXPECT_GT(run, 0) << "no case for this system on layout " << layout;
}
