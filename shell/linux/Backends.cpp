// The Linux program's backends, and the choice between them at start.
#include <cstdlib>

#include "Backend.h"
#include "linux/Choice.h"
#include "wayland/Connection.h"

// wayland_answers: whether a Wayland compositor answers, for the X11
// backend's word on a desktop it cannot see.
std::unique_ptr<TBackend> MakeX11Backend(bool (*wayland_answers)());
std::unique_ptr<TBackend> MakeWaylandBackend();

std::unique_ptr<TBackend> MakeBackend() {
  // Only where the session names a Wayland display: a leftover socket in an
  // X11 session does not count.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool answers = wayland && *wayland && WaylandCompositorAnswers();
  switch (ChooseLinuxBackend(true, answers)) {
    case TLinuxBackend::Wayland:
      return MakeWaylandBackend();
    case TLinuxBackend::X11:
      break;
  }
  return MakeX11Backend(WaylandCompositorAnswers);
}
