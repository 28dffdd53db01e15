// The Linux program's backends, and the choice between them at start.
#include <cstdlib>

#include "Backend.h"
#include "Choice.h"

std::unique_ptr<TBackend> MakeX11Backend();

std::unique_ptr<TBackend> MakeBackend() {
  // Only the X11 backend is built so far, so the choice is X11 even in a
  // Wayland session: there it runs under XWayland and says in its box that
  // the desktop cannot be read.
  constexpr bool wayland_built = false;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  switch (ChooseLinuxBackend(wayland_built, wayland && *wayland)) {
    case TLinuxBackend::Wayland:
    case TLinuxBackend::X11:
      break;
  }
  return MakeX11Backend();
}
