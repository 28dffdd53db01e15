#include "linux/Choice.h"

TLinuxBackend ChooseLinuxBackend(const char* wayland_display, bool (*compositor_answers)()) {
  const bool named = wayland_display && *wayland_display;
  return named && compositor_answers() ? TLinuxBackend::Wayland : TLinuxBackend::X11;
}
