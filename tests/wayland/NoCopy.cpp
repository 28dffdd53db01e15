// The desktop copy as it is when the compositor will not give one: the
// program built with this in place of its own copy meets that failure for
// real, from the start of its creation sequence to the end of the program.
#include <stdexcept>

#include "Texts.h"
#include "wayland/Desktop.h"

std::unique_ptr<TDesktopSource> OpenWaylandDesktop(TWaylandConnection&, TWaylandOutput&) {
  throw std::runtime_error(Texts::ScreenUnreadable);
}
