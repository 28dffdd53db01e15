// Plays the user's hands in a wlroots compositor: a virtual pointer and a
// virtual keyboard, made when this starts and kept until it ends. Reads one
// command a line from standard input and answers "ok" once the compositor
// has taken it (or "error" and a reason):
//   move X Y WIDTH HEIGHT   the pointer to (X, Y) of a layout that size
//   flood N WIDTH HEIGHT RATE
//                           N moves all over the layout, RATE a millisecond,
//                           answered once, after the last
//   button CODE 1|0         an evdev button pressed or released
//   layout NAME             the keyboard's layout from now on (us, de, ...)
//   key KEYSYM 1|0          the key typing KEYSYM (an xkb name) pressed or
//                           released, and the modifiers it changes
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "Keymap.h"
#include "VirtualKeyboard.h"
#include "wlr-virtual-pointer-client.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (!std::strcmp(interface, wl_seat_interface.name) && !g->seat)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener = {Global, GlobalRemove};

class Keyboard {
 public:
  Keyboard(zwp_virtual_keyboard_v1* keyboard) : keyboard_(keyboard) {}
  ~Keyboard() { Drop(); }

  bool Layout(const std::string& layout) {
    Drop();
    const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap_) return false;
    state_ = xkb_state_new(keymap_);
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
    std::free(text);
    if (!written) return false;
    VirtualKeyboardKeymap(keyboard_, XKB_KEYMAP_FORMAT_TEXT_V1, fd, uint32_t(size));
    close(fd);
    return true;
  }

  // The key that types the keysym named.
  bool Key(const std::string& name, bool down) {
    const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (!state_ || sym == XKB_KEY_NoSymbol) return false;
    const xkb_keycode_t code = KeyTyping(keymap_, sym);
    if (!code) return false;
    xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    VirtualKeyboardKey(keyboard_, time_++, code - 8, down ? 1 : 0);
    VirtualKeyboardModifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                             xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                             xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                             xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    return true;
  }

 private:
  void Drop() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    state_ = nullptr;
    keymap_ = nullptr;
  }

  zwp_virtual_keyboard_v1* keyboard_;
  xkb_context* context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  uint32_t time_ = 1;
};

// Sends what waits to be sent, waiting while the compositor is behind in
// reading: libwayland gives up on a client whose 4 KiB of outgoing requests
// cannot be written at once, so a flood must never get ahead of the
// compositor by more than that.
bool Drain(wl_display* display) {
  pollfd out{wl_display_get_fd(display), POLLOUT, 0};
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN || poll(&out, 1, 30000) <= 0) return false;
  }
  return true;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::puts("error no compositor");
    return 1;
  }
  Globals g;
  wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, &g);
  wl_display_roundtrip(display);
  if (!g.seat || !g.pointers || !g.keyboards) {
    std::puts("error no virtual devices");
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
  Keyboard keyboard(CreateVirtualKeyboard(g.keyboards, g.seat));
  keyboard.Layout("us");
  wl_display_roundtrip(display);
  std::puts("ok");
  std::fflush(stdout);

  uint32_t time = 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    bool done = true;
    if (verb == "move") {
      uint32_t x, y, w, h;
      in >> x >> y >> w >> h;
      zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, x, y, w, h);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (verb == "flood") {
      uint32_t n, w, h, rate;
      in >> n >> w >> h >> rate;
      rate = std::max(rate, 1u);
      for (uint32_t i = 0; i < n && done; ++i) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, (i * 7919) % w, (i * 104729) % h,
                                                w, h);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (i % 64 == 63) done = Drain(display);  // 64 moves are 2304 bytes
        if (i % rate == rate - 1) usleep(1000);
      }
    } else if (verb == "button") {
      uint32_t code, down;
      in >> code >> down;
      zwlr_virtual_pointer_v1_button(pointer, time++, code, down);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (verb == "layout") {
      std::string name;
      in >> name;
      done = keyboard.Layout(name);
    } else if (verb == "key") {
      std::string name;
      int down = 0;
      in >> name >> down;
      done = keyboard.Key(name, down != 0);
    } else {
      done = false;
    }
    // (After a failed send libwayland's round trip never returns.)
    if (wl_display_get_error(display) || wl_display_roundtrip(display) < 0) {
      std::puts("error connection lost");
      return 1;
    }
    std::puts(done ? "ok" : "error bad command");
    std::fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
