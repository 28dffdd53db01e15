// Keys on Win32. The system itself turns key presses into characters for the
// window (WM_CHAR, in UTF-16 units) by the user's layout, dead keys included;
// what is left here is to keep Tab from becoming one and to join surrogate
// pairs. Keys with Alt held come as WM_SYSCHAR, which the window leaves alone.
#pragma once

#include "Forms.h"
// After our own headers: windows.h defines RGB as a macro.
#include <windows.h>

class TWin32Keys {
 public:
  // Lets the system turn a key message into characters, as a message loop
  // does, but for Tab and Shift+Tab: they would step the focus to the next
  // control, of which the window has none, and never become characters.
  static void Translate(const MSG& message);

  // The facts of one WM_CHAR unit: its character, once a surrogate pair is
  // whole; nothing for the first half of a pair or a stray second half.
  TKeyFacts Press(wchar_t unit);

 private:
  wchar_t high_surrogate_ = 0;
};
