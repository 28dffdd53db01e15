#include "Window.h"

#include <algorithm>

#include "PixelRows.h"
#include "Win32Error.h"

namespace {

constexpr wchar_t ClassName[] = L"TTivonaForm";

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
  if (form.Cursor == crCross)
    SetClassLongPtrW(window_, GCLP_HCURSOR,
                     reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_CROSS)));
  ShowWindow(window_, StartUpShowState());
  UpdateWindow(window_);
}

TWin32Window::~TWin32Window() {
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // no more messages reach this object
    DestroyWindow(window_);
  }
  ReleaseBuffer();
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
  Application->HandleExceptions([&] { result = self->Handle(message, w, l); });
  // Terminating the application is a quit request for the loop, whichever
  // message caused it and whoever sent that.
  if (Application->Terminated()) PostQuitMessage(0);
  return result;
}

LRESULT TWin32Window::Handle(UINT message, WPARAM w, LPARAM l) {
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
      clicks_.LeftPressed();
      SetCapture(window_);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(x, y);
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(l) != window_) clicks_.Cancel();
      return 0;
    case WM_CHAR:
      OnCharacter(wchar_t(w));
      return 0;
    case WM_SYSCHAR:
      return 0;  // a key with Alt held types nothing here
    case WM_HELP:
      return TRUE;  // no help to show
    case WM_CLOSE:
      form_.Close();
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
  const bool click =
      clicks_.LeftReleased(x >= 0 && y >= 0 && x < client.right && y < client.bottom);
  ReleaseCapture();
  if (click) form_.DoClick();
}

// Characters come in UTF-16 units; a pair makes one.
void TWin32Window::OnCharacter(wchar_t unit) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    high_surrogate_ = unit;
    return;
  }
  char32_t key = unit;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (!high_surrogate_) return;
    key = 0x10000 + ((char32_t(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  high_surrogate_ = 0;
  // The system has already taken Tab (never translated) and keys with Alt
  // (WM_SYSCHAR): what arrives here is typed.
  TKeyFacts facts;
  facts.Text.push_back(key);
  for (char32_t c : TypedCharacters(facts)) form_.DoKeyPress(c);
}

// The buffer holds the frame; only what changed reaches the screen.
void TWin32Window::Repaint() {
  Compose();
  if (dirty_.IsEmpty()) return;
  composed_ = true;
  const RECT r = ToRect(dirty_);
  InvalidateRect(window_, &r, FALSE);
  UpdateWindow(window_);
  composed_ = false;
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
  // A request of the system's: the form paints again first (cheap when
  // nothing changed), so it always shows what FormPaint draws now.
  if (!composed_) Compose();
  const RECT& r = paint.paint.rcPaint;
  if (buffer_dc_)
    BitBlt(paint.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer_dc_, r.left, r.top,
           SRCCOPY);
  dirty_ = {};
}

void TWin32Window::Compose() {
  RECT client;
  GetClientRect(window_, &client);
  const TRect area = FromRect(client);
  if (area.IsEmpty()) return;
  EnsureBuffer(area);
  StartPaint(area, form_.DoubleBuffered, retained_);
  GdiFlush();  // whatever GDI still reads from the buffer is done
  form_.DoPaint(*this);
  FinishPaint();
}

void TWin32Window::EnsureBuffer(const TRect& client) {
  if (buffer_ && retained_.Client == client) return;
  ReleaseBuffer();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.Width();
  info.bmiHeader.biHeight = -client.Height();  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  buffer_dc_ = CreateCompatibleDC(nullptr);
  if (!buffer_dc_) RaiseLastError();
  buffer_ = CreateDIBSection(buffer_dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!buffer_) {
    ReleaseBuffer();
    RaiseLastError();
  }
  buffer_old_ = SelectObject(buffer_dc_, buffer_);
  pixels_ = static_cast<uint32_t*>(bits);
  retained_ = {client, 0};  // holds nothing known yet
  dirty_ = client;
}

void TWin32Window::ReleaseBuffer() {
  if (buffer_dc_ && buffer_old_) SelectObject(buffer_dc_, buffer_old_);
  if (buffer_) DeleteObject(buffer_);
  if (buffer_dc_) DeleteDC(buffer_dc_);
  buffer_dc_ = nullptr;
  buffer_ = nullptr;
  buffer_old_ = nullptr;
  pixels_ = nullptr;
  retained_ = {};
}

void TWin32Window::Fill(const TRect& r, TColor colour) {
  // TColor is 0x00BBGGRR; the buffer's pixels are 0x00RRGGBB.
  const uint32_t pixel = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  for (int32_t row = r.Top; row < r.Bottom; ++row)
    std::fill_n(pixels_ + size_t(row) * size_t(retained_.Client.Width()) + size_t(r.Left),
                r.Width(), pixel);
  dirty_ = Union(dirty_, r);
}

void TWin32Window::Put(const Image24& image, const TRect& r, int32_t x, int32_t y) {
  for (int32_t row = r.Top; row < r.Bottom; ++row)
    BgrTo32(image.ScanLine(row) + size_t(r.Left) * Image24::BytesPerPixel,
            pixels_ + size_t(row + y) * size_t(retained_.Client.Width()) + size_t(r.Left + x),
            r.Width(), 0);
  dirty_ = Union(dirty_, {r.Left + x, r.Top + y, r.Right + x, r.Bottom + y});
}
