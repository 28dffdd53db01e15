// A window's drawing surface for backends whose window keeps what it last
// showed: a paint becomes fills and puts of only what changed.
//
// A fill of the whole client area at the start of a double-buffered paint
// waits, since the image drawn next usually covers it and then it never needs
// to happen. Drawing the image the window already holds, at (0, 0) and in
// full, sends only what the image changed since (Image24::TakeChanges): a
// fill where it went back to its fill colour and a put of what was written.
// Anything else is sent whole, as fills of the image's fill colour outside
// what was drawn and a put of the rest.
#pragma once

#include <optional>

#include "Forms.h"

class TRetainedCanvas : public TCanvas {
 public:
  void FillRect(const TRect& r) override;
  void Draw(int32_t x, int32_t y, const Image24* image) override;

 protected:
  // Around each paint of a client area of that size.
  void StartPaint(const TRect& client, bool double_buffered);
  void FinishPaint();
  // The window has lost its pixels: the next paint sends everything.
  void Forget() { shown_ = nullptr; }
  const TRect& Client() const { return client_; }

  // r (within the client area) in colour.
  virtual void Fill(const TRect& r, TColor colour) = 0;
  // r of image, within it, to r moved by (x, y).
  virtual void Put(const Image24& image, const TRect& r, int32_t x, int32_t y) = 0;

 private:
  void FillWindow(const TRect& r, TColor colour);

  TRect client_;
  bool double_buffered_ = false;
  std::optional<TColor> pending_fill_;
  const Image24* shown_ = nullptr;  // the image the window holds, at (0, 0), in full
};
