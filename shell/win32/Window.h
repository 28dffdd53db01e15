// A form's window on Win32, its messages and its painting.
//
// Painting is double buffered through one 32-bit section the size of the
// client area, kept between paints: it holds the last frame, so a paint
// converts only what the image changed since, and only the changed part of
// the window is sent to the screen, in one BitBlt.
#pragma once

#include <string>

#include "Backend.h"
#include "Forms.h"
#include "RetainedCanvas.h"
#include "Rules.h"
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

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void OnPaint();
  void OnButtonUp(int32_t x, int32_t y);
  void OnCharacter(wchar_t unit);

  // Runs the form's paint into the buffer; what changed is added to dirty_.
  void Compose();
  void EnsureBuffer(const TRect& client);
  void ReleaseBuffer();
  // r of the buffer in colour.
  void Fill(const TRect& r, TColor colour) override;
  // r of image converted into the buffer at r moved by (x, y).
  void Put(const Image24& image, const TRect& r, int32_t x, int32_t y) override;

  TForm& form_;
  HWND window_ = nullptr;
  // The buffer: a section of 32-bit pixels, rows from the top.
  HDC buffer_dc_ = nullptr;
  HBITMAP buffer_ = nullptr;
  HGDIOBJ buffer_old_ = nullptr;
  uint32_t* pixels_ = nullptr;
  TBuffer retained_;       // the buffer's size and what it holds
  TRect dirty_;            // changed in the buffer, not yet on screen
  bool composed_ = false;  // the buffer was just composed for a repaint
  TClickRule clicks_;
  wchar_t high_surrogate_ = 0;
};
