// Which Linux backend the one binary runs, from the session's environment.
#include <gtest/gtest.h>

#include "linux/Choice.h"

namespace {

bool asked = false;
bool Answers() { return asked = true; }
bool Silent() { return !(asked = true); }

TEST(Choice, WaylandWhereTheSessionNamesADisplayThatAnswersX11Otherwise) {
  struct Case {
    const char* name;
    const char* wayland_display;  // nullptr: not set
    bool (*compositor_answers)();
    TLinuxBackend chosen;
    bool compositor_asked;
  };
  for (const Case& c : {
           Case{"a Wayland session", "wayland-0", Answers, TLinuxBackend::Wayland, true},
           Case{"a named display where no one answers", "wayland-0", Silent, TLinuxBackend::X11,
                true},
           Case{"an X11 session with a leftover socket", nullptr, Answers, TLinuxBackend::X11,
                false},
           Case{"a display named empty", "", Answers, TLinuxBackend::X11, false},
       }) {
    asked = false;
    EXPECT_EQ(ChooseLinuxBackend(c.wayland_display, c.compositor_answers), c.chosen) << c.name;
    EXPECT_EQ(asked, c.compositor_asked) << c.name;
  }
}

}  // namespace
