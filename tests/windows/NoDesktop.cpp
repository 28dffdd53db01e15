// The desktop as it is when the system gives no device context for it: the
// program built with this in place of its own copy meets that failure for
// real, from the start of its creation sequence to the end of the program.
#include "Desktop.h"

#include <stdexcept>

struct TDesktopCanvas::Context {};

TDesktopCanvas::TDesktopCanvas() { throw std::runtime_error("Canvas does not allow drawing"); }
TDesktopCanvas::~TDesktopCanvas() = default;
void TDesktopCanvas::CopyRect(Image24&, const TRect&, const TRect&) {}
