// The program on a desktop whose compositor has no copy of its own, where
// only the desktop portal gives one: this stands in for the compositor's copy
// and asks the portal instead.
#include "wayland/Desktop.h"
#include "wayland/Portal.h"

std::unique_ptr<TDesktopSource> OpenWaylandDesktop(TWaylandConnection&, TWaylandOutput& output) {
  return CopyThroughPortal(output);
}
