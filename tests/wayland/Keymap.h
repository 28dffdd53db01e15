// Finding the key that types a keysym in an xkb keymap: how the tests'
// virtual keyboards press a key named by its keysym.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <string>
#include <vector>

// The key of keymap's first layout that types sym, at the lowest shift level
// that has it (so "q" is found before "Q"); 0 if no key types it.
xkb_keycode_t KeyTyping(xkb_keymap* keymap, xkb_keysym_t sym);

// Presses the keys that type the keysyms named on the US layout (with which
// the KWin and GNOME sessions start) in order through key (an evdev code,
// down or up), then releases them in reverse; false if a keysym has no key
// there or key fails.
bool ChordOnUsLayout(const std::vector<std::string>& keysyms,
                     const std::function<bool(unsigned code, bool down)>& key);
