// The error box on Wayland, drawn in-process: a dialog toplevel (child of the
// program's window when there is one, so the compositor keeps it above and
// centred on it) with the caption as its title, the error icon, the text in
// the desktop's sans-serif face wrapped to fit the output, and one OK button.
// Answered with Enter (on either block of the keyboard), Esc, Space, a click
// on OK or the compositor's close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wayland/Connection.h"

// Where the box's parts go, in buffer pixels. Every rectangle lies within
// the buffer, whatever the output's size: parts that do not fit shrink, and
// lines of text that do not fit are left out.
struct TErrorBoxLayout {
  int32_t Width = 0, Height = 0;  // the buffer: whole logical units, at least one
  TRect Icon;                     // a square
  std::vector<std::u32string> Lines;
  std::vector<TRect> LineRects;  // each line's box, a line's height tall
  TRect Button;
  int32_t Ring = 1;  // the width of the focus ring around the button
};

// The layout for an output of output's size (physical pixels) at scale, with
// text measured by width_of in a face of line_height and ascent: the natural
// size where it fits, within the output where the output is smaller.
TErrorBoxLayout LayOutErrorBox(const TRect& output, int32_t scale, const std::u32string& text,
                               const std::function<int(const std::u32string&)>& width_of,
                               int32_t line_height);

// Shows the box until it is answered or pump's done() holds otherwise (the
// application terminated, the session ended). pump dispatches events until
// its argument holds. False, at once, if the compositor does not show the box
// within WaylandAnswerLimit: it does not answer.
bool RunWaylandErrorBox(TWaylandConnection& connection, const TWaylandOutput& output,
                        const std::string& caption, const std::string& text, xdg_toplevel* parent,
                        const std::function<void(const std::function<bool()>&)>& pump);
