// The program on a compositor that cannot stretch a buffer or stack surfaces:
// it shows whole frames in full-screen buffers.
#include "wayland/Layers.h"

bool LayersAvailable(const TWaylandConnection&) { return false; }
