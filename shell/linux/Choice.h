// Which Linux backend runs: the one binary holds every backend built and
// picks one when it starts.
#pragma once

enum class TLinuxBackend { X11, Wayland };

// Wayland where that backend is built and a Wayland compositor answers; X11
// otherwise (also under XWayland, where X11 programs see only X11 windows).
TLinuxBackend ChooseLinuxBackend(bool wayland_built, bool compositor_answers);
