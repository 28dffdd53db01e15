// Which Linux backend the one binary runs.
#include <gtest/gtest.h>

#include "linux/Choice.h"

TEST(Choice, WaylandWhereItIsBuiltAndACompositorAnswersX11Otherwise) {
  struct Case {
    bool built, answers;
    TLinuxBackend chosen;
  };
  for (const Case& c : {Case{true, true, TLinuxBackend::Wayland}, Case{true, false, TLinuxBackend::X11},
                        Case{false, true, TLinuxBackend::X11}, Case{false, false, TLinuxBackend::X11}})
    EXPECT_EQ(ChooseLinuxBackend(c.built, c.answers), c.chosen) << c.built << c.answers;
}
