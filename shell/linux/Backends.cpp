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
  switch (ChooseLinuxBackend(std::getenv("WAYLAND_DISPLAY"), WaylandCompositorAnswers)) {
    case TLinuxBackend::Wayland:
      return MakeWaylandBackend();
    case TLinuxBackend::X11:
      break;
  }
  return MakeX11Backend(WaylandCompositorAnswers);
}
