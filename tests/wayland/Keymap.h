// Finding the key that types a keysym in an xkb keymap: how the tests'
// virtual keyboards press a key named by its keysym.
#pragma once

#include <xkbcommon/xkbcommon.h>

// The key of keymap's first layout that types sym, at the lowest shift level
// that has it (so "q" is found before "Q"); 0 if no key types it.
xkb_keycode_t KeyTyping(xkb_keymap* keymap, xkb_keysym_t sym);
