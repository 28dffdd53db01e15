// Waits on the session bus (sd-bus) that the session's end interrupts, for
// the desktop's services the Wayland backend asks: the portal, KWin, Mutter.
#pragma once

#include <chrono>
#include <functional>

struct sd_bus;

// Processes the bus until done() holds: false when the bus fails or deadline
// passes first. Throws TSessionEnd when the session ends meanwhile: sd-bus's
// own waits go on through signals.
bool ProcessBusUntil(sd_bus* bus, const std::function<bool()>& done,
                     std::chrono::steady_clock::time_point deadline);
