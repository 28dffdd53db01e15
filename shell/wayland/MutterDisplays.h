// GNOME's primary monitor. Wayland has no common notion of one, and Mutter
// lists its outputs in the order it made them, whichever the user made
// primary; its display configuration on the session bus
// (org.gnome.Mutter.DisplayConfig) marks the primary logical monitor.
#pragma once

#include <string>

// The connector ("DP-1", "Meta-1") of the first monitor of the logical
// monitor Mutter calls primary; empty where Mutter is not on the session bus
// or does not answer in time.
std::string MutterPrimaryConnector();
