#include "Window.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace {

[[noreturn]] void Fail() { throw std::runtime_error(SDL_GetError()); }

// Asks the window manager to give the window the whole monitor it is on,
// above panels; without a window manager it changes nothing.
void RequestFullScreen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&fullscreen), 1);
}

}  // namespace

TSdlWindow::TSdlWindow(TForm& form, const std::string& title, const TRect& screen) : form_(form) {
  const bool covers = form.Left == 0 && form.Top == 0 && form.ClientWidth == screen.Width() &&
                      form.ClientHeight == screen.Height();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (form.BorderStyle == bsNone) flags |= SDL_WINDOW_BORDERLESS;
  window_.reset(SDL_CreateWindow(title.c_str(), screen.Left + form.Left, screen.Top + form.Top,
                                 form.ClientWidth, form.ClientHeight, flags));
  if (!window_) Fail();
  if (covers) RequestFullScreen(window_.get());
  cursor_.reset(SDL_CreateSystemCursor(form.Cursor == crCross ? SDL_SYSTEM_CURSOR_CROSSHAIR
                                                              : SDL_SYSTEM_CURSOR_ARROW));
  if (cursor_) SDL_SetCursor(cursor_.get());  // hidden still, if the pointer is
  SDL_ShowWindow(window_.get());
  Paint(true);
}

TSdlWindow::~TSdlWindow() = default;

void TSdlWindow::Paint(bool everything) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) Fail();
  if (surface != surface_) {  // new, or resized by the window manager
    surface_ = surface;
    shown_ = nullptr;
    everything = true;
  }
  client_ = {0, 0, surface->w, surface->h};
  changed_.clear();
  pending_fill_.reset();
  form_.DoPaint(*this);
  if (pending_fill_) FillNow(client_, *pending_fill_);
  const int updated =
      everything ? SDL_UpdateWindowSurface(window_.get())
      : changed_.empty()
          ? 0
          : SDL_UpdateWindowSurfaceRects(window_.get(), changed_.data(), int(changed_.size()));
  if (updated < 0) Fail();
}

// A fill of the whole window waits: the drawing that follows usually covers
// it, and then it never needs to happen.
void TSdlWindow::FillRect(const TRect& r) {
  const TRect target = Intersect(r, client_);
  if (target == client_ && form_.DoubleBuffered) {
    pending_fill_ = BrushColor;
  } else if (!target.IsEmpty()) {
    FillNow(target, BrushColor);
    if (!form_.DoubleBuffered) SDL_UpdateWindowSurface(window_.get());
  }
}

void TSdlWindow::Draw(int32_t x, int32_t y, const Image24* image) {
  if (!image) return;
  const TRect area = Intersect({x, y, x + image->Width(), y + image->Height()}, client_);
  const bool covers = x == 0 && y == 0 && area == client_;
  if (pending_fill_ && !covers) FillNow(client_, *pending_fill_);
  pending_fill_.reset();

  if (covers && shown_ == image) {  // the surface holds the image as it was
    const Image24::Changes changes = image->TakeChanges();
    Copy(*image, Intersect(changes.Filled, client_), 0, 0);
    Copy(*image, Intersect(changes.Written, client_), 0, 0);
  } else {
    image->TakeChanges();
    Copy(*image, {area.Left - x, area.Top - y, area.Right - x, area.Bottom - y}, x, y);
    shown_ = covers ? image : nullptr;
  }
}

void TSdlWindow::FillNow(const TRect& r, TColor colour) {
  const SDL_Rect rect{r.Left, r.Top, r.Width(), r.Height()};
  SDL_FillRect(
      surface_, &rect,
      SDL_MapRGB(surface_->format, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)));
  shown_ = nullptr;
  Changed(r);
}

// Pixels r of image to the surface at r moved by (x, y).
void TSdlWindow::Copy(const Image24& image, const TRect& r, int32_t x, int32_t y) {
  if (r.IsEmpty()) return;
  const uint8_t* from = image.ScanLine(r.Top) + size_t(r.Left) * Image24::BytesPerPixel;
  auto* to = static_cast<uint8_t*>(surface_->pixels) + size_t(r.Top + y) * size_t(surface_->pitch) +
             size_t(r.Left + x) * surface_->format->BytesPerPixel;
  // Image24's bytes are blue, green, red: SDL calls that BGR24.
  if (SDL_ConvertPixels(r.Width(), r.Height(), SDL_PIXELFORMAT_BGR24, from, int(image.Stride()),
                        surface_->format->format, to, surface_->pitch) < 0)
    Fail();
  Changed({r.Left + x, r.Top + y, r.Right + x, r.Bottom + y});
}

void TSdlWindow::Changed(const TRect& r) {
  if (!r.IsEmpty()) changed_.push_back({r.Left, r.Top, r.Width(), r.Height()});
}
