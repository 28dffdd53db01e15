// Whether the window shows its frame as layers (a background of one colour
// stretched by the compositor, the picture in a subsurface above it) or as
// whole frames in full-screen buffers. Apart from the rest, so that a test can
// build the program for a compositor without layers.
#pragma once

#include "wayland/Connection.h"

bool LayersAvailable(const TWaylandConnection& connection);
