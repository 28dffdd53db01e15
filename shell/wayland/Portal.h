// The desktop copy through the desktop portal's Screenshot (GNOME, KDE and
// others without wlr-screencopy), over the session bus with sd-bus: the
// portal writes a PNG file, which is read into memory and deleted at once
// (it may be readable by others), then decoded and cut to the output.
#pragma once

#include <memory>
#include <string>

#include "Backend.h"
#include "Connection.h"

// Takes the copy now, waiting for the user's answer where the desktop asks
// for one, up to a time-out. Throws with the user's message otherwise.
std::unique_ptr<TDesktopSource> CopyThroughPortal(const TWaylandOutput& output);

// The local path a file: URI names, percent-decoded (a file on another host,
// another scheme, a broken escape or an escaped NUL give an empty path).
std::string PortalFilePath(const std::string& uri);
