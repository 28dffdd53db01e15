#include "Snapshot.h"

#include "Forms.h"

void TakeDesktopSnapshot(Image24& image, const TRect& rect) {
  TDesktopCanvas desktop;
  desktop.CopyRect(image, rect, rect);
}
