// The program's icon, drawn by code at any size: a spotlight on dark,
// revealing a piece of a desktop, on a rounded square.
#pragma once

#include <cstdint>
#include <vector>

// size x size pixels, rows from the top, each 0xAARRGGBB (straight alpha).
std::vector<uint32_t> RenderIcon(int size);
