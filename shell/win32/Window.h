// A form's window on Win32, its messages and its painting.
//
// The window itself keeps what it shows (the system holds it), so a repaint
// draws only what the image changed since, straight onto the window, through
// a small 32-bit strip: the pixels are converted into it a band at a time and
// block-copied to the window. A paint the system asks for draws the region it
// lost, whole, from the current frame. No copy of the frame is kept beside the
// form's own image.
//
// While an error box is up, paints draw nothing: the window goes on showing
// what it showed, and what the system asked for meanwhile is painted once the
// box is gone. So nothing in the form runs under a box, and no paint can raise
// a second one.
#pragma once

#include <string>

#include "Backend.h"
#include "Forms.h"
#include "RetainedCanvas.h"
#include "win32/Keys.h"
// After our own headers: windows.h defines RGB as a macro.
#include <windows.h>

class TWin32Window : public TNativeWindow, private TRetainedCanvas {
 public:
  // Creates the window at the form's place, titled title, and shows it as the
  // process was asked to show its first window.
  TWin32Window(TForm& form, const std::string& title);
  ~TWin32Window() override;
  TWin32Window(const TWin32Window&) = delete;
  TWin32Window& operator=(const TWin32Window&) = delete;

  void Repaint() override;

  HWND Handle() const { return window_; }

  // Registers the window class; once, at start.
  static void Register(HINSTANCE instance);

  // The window made last and not yet destroyed, if any: a box raised while
  // it is being made belongs to it too.
  static HWND Current();
  // After every error box, whoever owns it: paints what the system asked
  // for while it was up.
  static void PaintMissed();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Dispatch(UINT message, WPARAM w, LPARAM l);
  void OnPaint();
  void OnButtonUp(int32_t x, int32_t y);

  // Runs the form's paint onto target, within region of the client area
  // (all of it if null), for a window that shows buffer.
  void Compose(HDC target, const RECT* region, TBuffer& buffer);
  void EnsureStrip(const TRect& client);
  void ReleaseStrip();
  // r of the window in colour.
  void Fill(const TRect& r, TColor colour) override;
  // r of image converted onto the window at r moved by (x, y).
  void Put(const Image24& image, const TRect& r, int32_t x, int32_t y) override;

  TForm& form_;
  HWND window_ = nullptr;
  // The strip: a section of 32-bit pixels, rows from the top, as wide as the
  // client area; made at the first paint.
  HDC strip_dc_ = nullptr;
  HBITMAP strip_ = nullptr;
  HGDIOBJ strip_old_ = nullptr;
  uint32_t* strip_pixels_ = nullptr;
  int32_t strip_width_ = 0, strip_rows_ = 0;
  // During a paint: where it draws, and the part of the client area it may.
  HDC target_ = nullptr;
  TRect clip_;
  TBuffer shown_;  // what the window shows
  TRect missed_;   // asked for while a box was up
  TWin32Keys keys_;
};
