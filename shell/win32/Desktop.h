// The desktop copy on Win32: the desktop window's device context, read with
// a block copy into a 24-bit device-independent bitmap, a strip at a time.
#pragma once

#include <memory>

#include "Backend.h"

// Null if the desktop gives no device context.
std::unique_ptr<TDesktopSource> OpenWin32Desktop();
