// The Linux program's backends, and the choice between them at start.
#include "Backend.h"
#include "Choice.h"

std::unique_ptr<TBackend> MakeX11Backend();

std::unique_ptr<TBackend> MakeBackend() {
  // Only the X11 backend is built so far: in a Wayland session it runs under
  // XWayland and says in its box that the desktop cannot be read there.
  constexpr bool wayland_built = false;
  switch (ChooseLinuxBackend(wayland_built, false)) {
    case TLinuxBackend::X11:
    case TLinuxBackend::Wayland:
      break;
  }
  return MakeX11Backend();
}
