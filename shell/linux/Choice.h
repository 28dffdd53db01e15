// Which Linux backend runs: the one binary holds every backend built and
// picks one when it starts.
#pragma once

enum class TLinuxBackend { X11, Wayland };

// Wayland where the session names a Wayland display (wayland_display, the
// value of WAYLAND_DISPLAY, set and not empty) and a compositor answers there;
// X11 otherwise: a leftover socket in an X11 session does not count, and
// compositor_answers is not asked at all. (Under XWayland, X11 programs see
// only X11 windows, so a compositor that answers is taken.)
TLinuxBackend ChooseLinuxBackend(const char* wayland_display, bool (*compositor_answers)());
