// Waiting for the X server, shared by the message loop and the error box.
#pragma once

#include <X11/Xlib.h>

// SIGTERM, SIGHUP or SIGINT arrived: the session is ending.
bool SessionEnded();
// Sleeps until the connection has something to read or the session ends;
// false once it has ended.
bool WaitForEvents(Display* display);
