// A form's window on X11 through SDL, and its painting.
//
// The window surface (SDL's shared-memory image of the window) is the
// off-screen buffer of every paint: the form paints into it, and what changed
// reaches the screen in one update. The surface keeps the last frame, so after
// a pointer move only the pixels that the frame changed are converted and
// sent; when the system has lost the window's pixels everything is sent again.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Forms.h"
#include "Platform.h"

class TSdlWindow : public TNativeWindow, private TCanvas {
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

  TForm& Form() { return form_; }
  SDL_Window* Handle() { return window_.get(); }
  uint32_t Id() const { return SDL_GetWindowID(window_.get()); }

 private:
  void Paint(bool everything);
  void FillRect(const TRect& r) override;
  void Draw(int32_t x, int32_t y, const Image24* image) override;
  void FillNow(const TRect& r, TColor colour);
  void Copy(const Image24& image, const TRect& r, int32_t x, int32_t y);
  void Changed(const TRect& r);

  struct Free {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
  };

  TForm& form_;
  std::unique_ptr<SDL_Cursor, Free> cursor_;
  std::unique_ptr<SDL_Window, Free> window_;
  SDL_Surface* surface_ = nullptr;
  TRect client_;
  std::optional<TColor> pending_fill_;
  const Image24* shown_ = nullptr;  // the image the surface holds, at (0, 0), in full
  std::vector<SDL_Rect> changed_;
};
