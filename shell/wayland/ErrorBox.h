// The error box on Wayland, drawn in-process: a dialog toplevel (child of the
// program's window when there is one, so the compositor keeps it above and
// centred on it) with the caption as its title, the error icon, the text in
// the desktop's sans-serif face wrapped to fit the output, and one OK button.
// Answered with Enter, Esc, Space, a click on OK or the compositor's close.
#pragma once

#include <functional>
#include <string>

#include "Connection.h"

// Shows the box until it is answered or pump's done() holds otherwise (the
// application terminated, the session ended). pump dispatches events until
// its argument holds. False, at once, if the compositor does not show the box
// within WaylandAnswerLimit: it does not answer.
bool RunWaylandErrorBox(TWaylandConnection& connection, const TWaylandOutput& output,
                        const std::string& caption, const std::string& text, xdg_toplevel* parent,
                        const std::function<void(const std::function<bool()>&)>& pump);
