// A form's window on X11 through SDL, and its painting.
//
// A paint reaches the screen as server-side fills wherever the image holds its
// fill colour and as shared-memory puts of converted pixels everywhere else,
// both sent together. SDL's window surface serves only as the staging area
// for those puts, so it is touched only where the spot has been. While the
// window holds the last frame, a repaint sends only what the frame changed:
// after a pointer move, a fill where the old spot was and a put of the new
// one. When the system has lost the window's pixels everything is sent again.
#pragma once

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "Platform.h"
#include "RetainedCanvas.h"

class TSdlWindow : public TNativeWindow, private TRetainedCanvas {
 public:
  // Creates the window at the form's place, relative to the screen's origin
  // (screen, in root coordinates), and shows it.
  TSdlWindow(TForm& form, const std::string& title, const TRect& screen);
  ~TSdlWindow() override;
  TSdlWindow(const TSdlWindow&) = delete;
  TSdlWindow& operator=(const TSdlWindow&) = delete;

  void Repaint() override { Paint(false); }
  // Sends the whole window again, as after an expose.
  void PaintExposed() { Paint(true); }

  // Where the pointer is now, in client coordinates (beyond the window too);
  // asking lets the server report the next move. False if it is on another
  // screen.
  bool Pointer(int32_t& x, int32_t& y) const;

  TForm& Form() { return form_; }
  SDL_Window* Handle() { return window_.get(); }

 private:
  void Paint(bool everything);
  // r of the window in colour, done by the server.
  void Fill(const TRect& r, TColor colour) override;
  // r of image converted into the surface at r moved by (x, y), to be sent.
  void Put(const Image24& image, const TRect& r, int32_t x, int32_t y) override;

  struct Free {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
  };

  TForm& form_;
  std::unique_ptr<SDL_Cursor, Free> cursor_;
  std::unique_ptr<SDL_Window, Free> window_;
  Display* display_ = nullptr;
  ::Window xwindow_ = 0;
  GC gc_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  std::vector<SDL_Rect> puts_;
};
