#include "RetainedCanvas.h"

void TRetainedCanvas::StartPaint(const TRect& client, bool double_buffered) {
  if (client != client_) shown_ = nullptr;
  client_ = client;
  double_buffered_ = double_buffered;
  pending_fill_.reset();
}

void TRetainedCanvas::FinishPaint() {
  if (pending_fill_) FillWindow(client_, *pending_fill_);
  pending_fill_.reset();
}

void TRetainedCanvas::FillWindow(const TRect& r, TColor colour) {
  if (r.IsEmpty()) return;
  Fill(r, colour);
  shown_ = nullptr;
}

void TRetainedCanvas::FillRect(const TRect& r) {
  const TRect target = Intersect(r, client_);
  if (target == client_ && double_buffered_) {
    pending_fill_ = BrushColor;
  } else {
    FillWindow(target, BrushColor);
  }
}

void TRetainedCanvas::Draw(int32_t x, int32_t y, const Image24* image) {
  if (!image) return;
  const TRect area = Intersect({x, y, x + image->Width(), y + image->Height()}, client_);
  const bool covers = x == 0 && y == 0 && area == client_;
  if (pending_fill_ && !covers) FillWindow(client_, *pending_fill_);
  pending_fill_.reset();

  const Image24::Changes changes = image->TakeChanges();
  const TRect drawn = image->Drawn();
  TRect fills[4];
  if (covers && shown_ == image) {  // the window holds the image as it was
    for (int i = 0, n = Subtract(changes.Filled, drawn, fills); i < n; ++i) {
      const TRect r = Intersect(fills[i], client_);
      if (!r.IsEmpty()) Fill(r, image->FillColour());
    }
    const TRect put = Intersect(Union(changes.Written, Intersect(changes.Filled, drawn)), area);
    if (!put.IsEmpty()) Put(*image, put, 0, 0);
  } else {
    const TRect source{area.Left - x, area.Top - y, area.Right - x, area.Bottom - y};
    for (int i = 0, n = Subtract(source, drawn, fills); i < n; ++i)
      Fill({fills[i].Left + x, fills[i].Top + y, fills[i].Right + x, fills[i].Bottom + y},
           image->FillColour());
    const TRect put = Intersect(source, drawn);
    if (!put.IsEmpty()) Put(*image, put, x, y);
    shown_ = covers ? image : nullptr;
  }
}
