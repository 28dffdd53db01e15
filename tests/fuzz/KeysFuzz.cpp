// libFuzzer target: a key's text from the window system to the rule that
// decides whether it ends the program. The first byte chooses the path:
//  - even: the rest is UTF-8 as a window system might hand it over (any
//    bytes); its decoding must give only Unicode scalar values, and give
//    back exactly the bytes it came from wherever it replaced nothing;
//  - odd: the rest drives xkbcommon with a real layout (US or German, with
//    dead keys, and the compose table of en_US.UTF-8): pairs of bytes are a
//    modifier state or a key press, each press's facts going through the
//    shared rule, whose characters must be the key's text or none.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Rules.h"
#include "wayland/Keys.h"

namespace {

std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void CheckDecoding(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u32string text = DecodeUtf8(bytes.data(), bytes.size());
  if (text.size() > bytes.size()) std::abort();
  for (char32_t c : text)
    if (!IsScalarValue(c)) std::abort();  // not a character at all
  if (text.find(U'\uFFFD') == std::u32string::npos && EncodeUtf8(text) != bytes)
    std::abort();  // read as something other than what the bytes say
}

// A keymap as the compositor sends it: text in a file, with its NUL.
void SendKeymap(TWaylandKeys& keys, const char* layout) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  if (!text) std::abort();  // the fuzzer's own set-up failed
  const size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != ssize_t(size)) std::abort();
  keys.Keymap(fd, uint32_t(size));
  std::free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
}

void CheckKeys(const uint8_t* data, size_t size) {
  if (size == 0) return;
  static std::unique_ptr<TWaylandKeys> layouts[2];
  const int which = data[0] % 2;
  if (!layouts[which]) {
    layouts[which] = std::make_unique<TWaylandKeys>();
    SendKeymap(*layouts[which], which ? "de" : "us");
  }
  TWaylandKeys& keys = *layouts[which];
  keys.Modifiers(0, 0, 0, 0);
  for (size_t at = 1; at + 2 <= size; at += 2) {
    if (data[at] & 0x80) {
      // Shift, Lock, Control, Mod1 (Alt), Mod5 (AltGr), ... as bits.
      keys.Modifiers(data[at + 1] & 0xFF, data[at] & 1 ? 1u : 0u, data[at] & 2 ? 2u : 0u, 0);
      continue;
    }
    const TKeyFacts facts = keys.Press(uint32_t(data[at + 1]) | uint32_t(data[at] & 1) << 8);
    for (char32_t c : facts.Text)
      if (!IsScalarValue(c)) std::abort();
    const std::u32string typed = TypedCharacters(facts);
    if (!typed.empty() && typed != facts.Text) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_ALL", "en_US.UTF-8", 1);  // the compose table with the dead keys
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  if (data[0] % 2 == 0)
    CheckDecoding(data + 1, size - 1);
  else
    CheckKeys(data + 1, size - 1);
  return 0;
}
