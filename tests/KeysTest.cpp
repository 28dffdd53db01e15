// Which key presses type a character, from what the keyboard layout made of
// them.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include "Keys.h"

TEST(Keys, TypeACharacterAsTheLayoutSays) {
  struct Case {
    KeySym keysym;
    const char* text;
    bool alt, types;
  };
  for (Case c : {Case{XK_a, "a", false, true},
                 {XK_A, "A", false, true},
                 {XK_c, "\x03", false, true},  // Ctrl+C
                 {XK_Escape, "\x1b", false, true},
                 {XK_Return, "\r", false, true},
                 {XK_KP_Enter, "\r", false, true},
                 {XK_BackSpace, "\b", false, true},
                 {XK_space, " ", false, true},
                 {XK_at, "@", false, true},         // AltGr+q on a German layout
                 {XK_Cyrillic_a, "", false, true},  // not Latin-1: no text from Xlib
                 {0x10003B1 /* Greek alpha */, "", false, true},
                 {XK_a, "a", true, false},  // Alt held
                 {XK_Tab, "\t", false, false},
                 {XK_ISO_Left_Tab, "", false, false},  // Shift+Tab
                 {XK_Delete, "\x7f", false, false},
                 {XK_dead_acute, "", false, false},
                 {XK_F1, "", false, false},
                 {XK_Left, "", false, false},
                 {XK_Shift_L, "", false, false},
                 {NoSymbol, "", false, false}})
    EXPECT_EQ(TypesCharacter(c.keysym, c.text, c.alt), c.types) << std::hex << c.keysym;
}
