// The primary screen of an X display and the reading of its pixels.
#pragma once

#include <X11/Xlib.h>

#include "Image24.h"

// The RandR primary monitor's rectangle in root coordinates; without RandR,
// or with no monitor marked primary, the first monitor or else the whole root.
TRect PrimaryMonitor(Display* display);

// Copies the root window's pixels in source (root coordinates, inside the
// root) to image at (destX, destY), as blue, green, red bytes whatever the
// visual. Uses MIT-SHM where the server allows it. Throws std::runtime_error
// with the user's message if the pixels cannot be read.
void ReadRoot(Display* display, const TRect& source, Image24& image, int32_t destX, int32_t destY);
