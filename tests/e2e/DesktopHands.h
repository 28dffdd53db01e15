// The tests' hands on a desktop that takes input from them directly (GNOME
// Shell's remote desktop, KWin's fake input): each step returns once the
// desktop has taken it, false if it did not.
#pragma once

#include <string>
#include <vector>

class TDesktopHands {
 public:
  virtual ~TDesktopHands() = default;

  // The pointer to (x, y) of the desktop's layout.
  virtual bool Move(int x, int y) = 0;
  // An evdev button or key pressed (down) or released.
  virtual bool Button(unsigned code, bool down) = 0;
  virtual bool Key(unsigned code, bool down) = 0;
  // Presses the keys (keysym names on the desktop's US layout) in order,
  // releases them in reverse.
  virtual bool Chord(const std::vector<std::string>& keysyms) = 0;

  // Pressed and released.
  bool Click(unsigned code) { return Button(code, true) && Button(code, false); }
  bool Tap(unsigned code) { return Key(code, true) && Key(code, false); }
};
