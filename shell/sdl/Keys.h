// Which key presses type a character, as the program's window system decides
// it: letters, digits, punctuation, Space, Enter, Esc and Backspace, with Shift,
// and with Ctrl where the layout still yields a control character; not Tab
// (nor Shift+Tab), not keys that yield no character (arrows, function keys,
// modifiers alone, a dead key alone), and nothing while Alt is held.
#pragma once

#include <X11/Xlib.h>

#include <string>

// keysym and text as XLookupString gives them for the press.
bool TypesCharacter(KeySym keysym, const std::string& text, bool alt);

// The key press's character, or 0 if it types none. Reads the display's
// current modifier map to tell which modifier is Alt (AltGr is not).
char32_t TypedCharacter(XKeyEvent& press);
