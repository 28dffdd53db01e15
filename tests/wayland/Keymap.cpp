#include "Keymap.h"

xkb_keycode_t KeyTyping(xkb_keymap* keymap, xkb_keysym_t sym) {
  for (xkb_level_index_t level = 0; level < 4; ++level)
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap); ++code) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms) == 1 && syms[0] == sym)
        return code;
    }
  return 0;
}
