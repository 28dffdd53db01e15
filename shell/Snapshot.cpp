#include "Snapshot.h"

#include "Desktop.h"

void TakeDesktopSnapshot(Image24& image, const TRect& rect) {
  TDesktopCanvas desktop;
  desktop.CopyRect(image, rect, rect);
}
