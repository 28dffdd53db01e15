#include "Keys.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

std::u32string DecodeUtf8(const char* text, size_t length) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* end = p + length;
  while (p < end) {
    char32_t c = *p++;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    int i = 0;
    for (; i < more && p < end && (*p & 0xC0) == 0x80; ++i) c = c << 6 | (*p++ & 0x3F);
    out.push_back(i == more && (c < 0x80 || more) ? c : U'\uFFFD');
  }
  return out;
}

namespace {

// The modifier bits that hold an Alt key (AltGr is another).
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

TKeyReader::TKeyReader(Display* display, Window window)
    : display_(display), alt_mask_(AltMask(display)) {
  method_ = XOpenIM(display, nullptr, nullptr, nullptr);
  if (method_)
    context_ = XCreateIC(method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                         XNClientWindow, window, XNFocusWindow, window, nullptr);
  if (context_) XSetICFocus(context_);
}

TKeyReader::~TKeyReader() {
  if (context_) XDestroyIC(context_);
  if (method_) XCloseIM(method_);
}

long TKeyReader::EventMask() const {
  long mask = 0;
  if (context_) XGetICValues(context_, XNFilterEvents, &mask, nullptr);
  return mask;
}

void TKeyReader::Remapped() { alt_mask_ = AltMask(display_); }

TKeyFacts TKeyReader::Read(XKeyEvent& press) {
  std::vector<char> buffer(64);
  KeySym keysym = NoSymbol;
  int length = 0;
  if (context_) {
    Status status = 0;
    length = Xutf8LookupString(context_, &press, buffer.data(), int(buffer.size()), &keysym,
                               &status);
    if (status == XBufferOverflow) {
      buffer.resize(size_t(length));
      length = Xutf8LookupString(context_, &press, buffer.data(), int(buffer.size()), &keysym,
                                 &status);
    }
    if (status != XLookupChars && status != XLookupBoth) length = 0;
    if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
  } else {
    // Without an input method: Latin-1 text, and for other scripts the
    // keysym's own character.
    length = XLookupString(&press, buffer.data(), int(buffer.size()), &keysym, nullptr);
    std::string utf8;
    for (int i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(buffer[size_t(i)]);
      if (c < 0x80) utf8 += char(c);
      else utf8 += char(0xC0 | c >> 6), utf8 += char(0x80 | (c & 0x3F));
    }
    if (length == 0 && (keysym & 0xFF000000) == 0x01000000) {
      const char32_t c = char32_t(keysym & 0xFFFFFF);
      if (c < 0x800) utf8 += char(0xC0 | c >> 6), utf8 += char(0x80 | (c & 0x3F));
      else if (c < 0x10000) utf8 += char(0xE0 | c >> 12), utf8 += char(0x80 | (c >> 6 & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
    }
    buffer.assign(utf8.begin(), utf8.end());
    length = int(utf8.size());
  }
  TKeyFacts facts;
  facts.TabKey = keysym == XK_Tab || keysym == XK_ISO_Left_Tab || keysym == XK_KP_Tab;
  facts.AltHeld = (press.state & alt_mask_) != 0;
  // X gives Delete the character DEL; the key types nothing on other systems.
  if (keysym != XK_Delete && keysym != XK_KP_Delete)
    facts.Text = DecodeUtf8(buffer.data(), size_t(length > 0 ? length : 0));
  return facts;
}
