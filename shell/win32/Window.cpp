#include "win32/Window.h"

#include <algorithm>

#include "PixelRows.h"
#include "SpotRows.h"
#include "win32/Section.h"
#include "win32/Win32Error.h"

namespace {

constexpr wchar_t ClassName[] = L"TTivonaForm";
constexpr size_t StripBytes = 1 << 20;

// The window whose paints wait while a box is up (there is one at a time).
TWin32Window* current_window = nullptr;

RECT ToRect(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }
TRect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The first window's show state, as whoever started the process asked for
// it: maximised, or minimised (a shortcut's "Minimised" asks for it without
// activation); otherwise normal.
int StartUpShowState() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  if (info.dwFlags & STARTF_USESHOWWINDOW) {
    switch (info.wShowWindow) {
      case SW_SHOWMAXIMIZED:
        return SW_SHOWMAXIMIZED;
      case SW_SHOWMINNOACTIVE:
        return SW_SHOWMINNOACTIVE;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
        return SW_SHOWMINIMIZED;
    }
  }
  return SW_SHOWNORMAL;
}

}  // namespace

void TWin32Window::Register(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, L"MAINICON");
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = ClassName;
  if (!RegisterClassExW(&window_class)) RaiseLastError();
}

TWin32Window::TWin32Window(TForm& form, const std::string& title) : form_(form) {
  const DWORD style = form.BorderStyle == bsNone ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  RECT frame{form.Left, form.Top, form.Left + form.ClientWidth, form.Top + form.ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  window_ = CreateWindowExW(0, ClassName, Widen(title).c_str(), style, frame.left, frame.top,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (!window_) RaiseLastError();
  current_window = this;
  if (form.Cursor == crCross)
    SetClassLongPtrW(window_, GCLP_HCURSOR,
                     reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_CROSS)));
  ShowWindow(window_, StartUpShowState());
  UpdateWindow(window_);
}

TWin32Window::~TWin32Window() {
  if (current_window == this) current_window = nullptr;
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // no more messages reach this object
    DestroyWindow(window_);
  }
  ReleaseStrip();
}

HWND TWin32Window::Current() { return current_window ? current_window->window_ : nullptr; }

void TWin32Window::PaintMissed() {
  TWin32Window* window = current_window;
  if (!window || window->missed_.IsEmpty()) return;
  const RECT missed = ToRect(window->missed_);
  window->missed_ = {};
  InvalidateRect(window->window_, &missed, FALSE);
}

LRESULT CALLBACK TWin32Window::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {  // the first message: the window meets its object
    auto* self = static_cast<TWin32Window*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, w, l);
  LRESULT result = 0;
  // No exception may cross the system's frames: what a handler raises is
  // shown here, and the program carries on.
  Application->HandleExceptions([&] { result = self->Dispatch(message, w, l); });
  // Terminating the application is a quit request for the loop, whichever
  // message caused it and whoever sent that.
  if (Application->Terminated()) PostQuitMessage(0);
  return result;
}

LRESULT TWin32Window::Dispatch(UINT message, WPARAM w, LPARAM l) {
  const auto x = int32_t(short(LOWORD(l))), y = int32_t(short(HIWORD(l)));
  switch (message) {
    case WM_ERASEBKGND:
      // Every paint covers the whole client area from the buffer.
      return 1;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_MOUSEMOVE:
      form_.DoMouseMove(0, x, y);
      return 0;
    case WM_LBUTTONDOWN:
      // The window holds the pointer until the release, so the release is
      // reported here even beyond the client area.
      form_.DoLeftPress();
      SetCapture(window_);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(x, y);
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(l) != window_) form_.DoPointerLost();
      return 0;
    case WM_CHAR:
      form_.DoKey(keys_.Press(wchar_t(w)));
      return 0;
    case WM_SYSCHAR:
      return 0;  // a key with Alt held types nothing here
    case WM_HELP:
      return TRUE;  // no help to show
    case WM_CLOSE:
      form_.DoCloseRequest();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends: the loop stops without closing the form.
      if (w) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, w, l);
  }
}

// A click is a press and a release over the client area; a release beyond
// it, or one whose press went elsewhere, is none.
void TWin32Window::OnButtonUp(int32_t x, int32_t y) {
  RECT client;
  GetClientRect(window_, &client);
  const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
  // The release first: giving the pointer back is reported as the pointer
  // lost, which ends any click still pending.
  form_.DoLeftRelease(inside);
  ReleaseCapture();
}

void TWin32Window::Repaint() {
  struct WindowDc {
    HWND window;
    HDC dc;
    explicit WindowDc(HWND w) : window(w), dc(GetDC(w)) {}
    ~WindowDc() {
      if (dc) ReleaseDC(window, dc);
    }
  } target(window_);
  if (target.dc) Compose(target.dc, nullptr, shown_);
}

void TWin32Window::OnPaint() {
  // The request is answered on every path, or the system would ask again
  // and again.
  struct Paint {
    HWND window;
    PAINTSTRUCT paint;
    HDC dc;
    explicit Paint(HWND w) : window(w), dc(BeginPaint(w, &paint)) {}
    ~Paint() { EndPaint(window, &paint); }
  } paint(window_);
  if (!paint.dc) return;
  const RECT& lost = paint.paint.rcPaint;
  if (Application->BoxUp()) {
    missed_ = Union(missed_, FromRect(lost));
    return;
  }
  // The region the system lost, drawn whole from what FormPaint draws now;
  // the rest of the window still shows what it showed.
  TBuffer nothing_known;
  Compose(paint.dc, &lost, nothing_known);
}

void TWin32Window::Compose(HDC target, const RECT* region, TBuffer& buffer) {
  RECT client;
  GetClientRect(window_, &client);
  const TRect area = FromRect(client);
  clip_ = region ? Intersect(FromRect(*region), area) : area;
  if (clip_.IsEmpty()) return;
  target_ = target;
  try {
    EnsureStrip(area);
  } catch (...) {
    Fill(clip_, clBlack);  // nothing can be drawn: black, as before the first frame
    throw;
  }
  StartPaint(area, form_.DoubleBuffered, buffer);
  form_.DoPaint(*this);
  FinishPaint();
  GdiFlush();
}

void TWin32Window::EnsureStrip(const TRect& client) {
  if (strip_ && strip_width_ == client.Width()) return;
  ReleaseStrip();
  const int32_t rows = int32_t(std::clamp<size_t>(
      StripBytes / (size_t(client.Width()) * sizeof(uint32_t)), 1, size_t(client.Height())));
  strip_dc_ = CreateCompatibleDC(nullptr);
  if (!strip_dc_) RaiseLastError();
  void* bits = nullptr;
  strip_ = CreateSection(strip_dc_, SectionInfo(client.Width(), rows, 32), &bits);
  if (!strip_) {
    const DWORD error = GetLastError();  // before the cleanup can change it
    ReleaseStrip();
    RaiseError(error);
  }
  strip_old_ = SelectObject(strip_dc_, strip_);
  strip_pixels_ = static_cast<uint32_t*>(bits);
  strip_width_ = client.Width();
  strip_rows_ = rows;
}

void TWin32Window::ReleaseStrip() {
  if (strip_dc_ && strip_old_) SelectObject(strip_dc_, strip_old_);
  if (strip_) DeleteObject(strip_);
  if (strip_dc_) DeleteDC(strip_dc_);
  strip_dc_ = nullptr;
  strip_ = nullptr;
  strip_old_ = nullptr;
  strip_pixels_ = nullptr;
  strip_width_ = strip_rows_ = 0;
}

void TWin32Window::Fill(const TRect& r, TColor colour) {
  const TRect target = Intersect(r, clip_);
  if (target.IsEmpty()) return;
  const RECT rect = ToRect(target);
  SetDCBrushColor(target_, colour);  // TColor is 0x00BBGGRR, as the system's colours
  ::FillRect(target_, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void TWin32Window::Put(const Image24& image, const TRect& r, int32_t x, int32_t y) {
  const TRect target = Intersect({r.Left + x, r.Top + y, r.Right + x, r.Bottom + y}, clip_);
  const int32_t width = target.Width(), left = target.Left - x;
  // A spot the frame shows is composed from the copy straight into the
  // strip, in one pass; anything else is converted from the image's rows.
  const Image24::TSpot* spot = image.Spot();
  const bool direct =
      spot && spot->Box.Contains({left, target.Top - y, target.Right - x, target.Bottom - y});
  for (int32_t top = target.Top; top < target.Bottom; top += strip_rows_) {
    const int32_t rows = std::min(strip_rows_, target.Bottom - top);
    GdiFlush();  // the last block copy is done reading the strip
    if (direct) {
      ComposeSpotRows(*spot, top - y, top + rows - y, left, left + width,
                      reinterpret_cast<uint8_t*>(strip_pixels_), size_t(strip_width_) * 4,
                      TPixelLayout::Bgrx32);
    } else {
      for (int32_t row = 0; row < rows; ++row)
        BgrTo32(image.ScanLine(top + row - y) + size_t(left) * Image24::BytesPerPixel,
                strip_pixels_ + size_t(row) * size_t(strip_width_), width, 0);
    }
    BitBlt(target_, target.Left, top, width, rows, strip_dc_, 0, 0, SRCCOPY);
  }
}
