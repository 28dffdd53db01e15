#include "Keys.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

bool TypesCharacter(KeySym keysym, const std::string& text, bool alt) {
  if (alt) return false;
  if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab || keysym == XK_KP_Tab) return false;
  // X gives Delete the character DEL; the key types nothing on other systems.
  if (keysym == XK_Delete || keysym == XK_KP_Delete) return false;
  if (!text.empty()) return text != "\t";
  // Characters that XLookupString leaves out because they are not Latin-1:
  // Unicode keysyms, and the older keysyms for letters of other scripts.
  if ((keysym & 0xFF000000) == 0x01000000) return true;
  return keysym != NoSymbol && keysym < 0xFE00 && keysym >= 0x20;
}

namespace {

// The modifier bits that hold an Alt key.
unsigned AltMask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod1Mask;
  for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
      if (!code) continue;
      const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
      if (sym == XK_Alt_L || sym == XK_Alt_R) mask |= 1u << modifier;
    }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

char32_t TypedCharacter(XKeyEvent& press) {
  char buffer[32];
  KeySym keysym = NoSymbol;
  const int n = XLookupString(&press, buffer, sizeof buffer, &keysym, nullptr);
  const std::string text(buffer, size_t(n > 0 ? n : 0));
  const bool alt = (press.state & AltMask(press.display)) != 0;
  if (!TypesCharacter(keysym, text, alt)) return 0;
  return text.empty() ? char32_t(keysym & 0xFFFFFF) : char32_t(static_cast<unsigned char>(text[0]));
}
