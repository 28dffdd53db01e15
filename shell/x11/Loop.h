// The wait for the X server, shared by the message loop and the error box.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "linux/Process.h"

// Hands each event the input method does not take to handle, until done()
// holds or the session ends; sleeps while nothing comes.
void PumpEvents(Display* display, const std::function<bool()>& done,
                const std::function<void(XEvent&)>& handle);
