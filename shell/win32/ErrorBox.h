// The error box on Win32: the system's own message box, with the caption, the
// error icon, the text and one OK button.
#pragma once

#include <string>

#include "win32/Win32Error.h"  // and windows.h after our own headers

// Shows the box until it is answered. Owned by owner, which takes no input
// while the box is up and is active again after it; without one the box holds
// the whole program (task-modal).
void RunWin32ErrorBox(const std::string& caption, const std::string& text, HWND owner);
