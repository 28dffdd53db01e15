#include "linux/Choice.h"

TLinuxBackend ChooseLinuxBackend(bool wayland_built, bool compositor_answers) {
  return wayland_built && compositor_answers ? TLinuxBackend::Wayland : TLinuxBackend::X11;
}
