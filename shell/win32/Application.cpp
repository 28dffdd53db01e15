// The application on Win32: the window class, the message loop, the end of the
// session, the pointer's visibility and the error box.
#include "Backend.h"
#include "Forms.h"
#include "win32/Desktop.h"
#include "win32/Win32Error.h"
#include "win32/Window.h"

namespace {

class TWin32Backend : public TBackend {
 public:
  void Initialize() override { TWin32Window::Register(GetModuleHandleW(nullptr)); }

  TRect ScreenSize() override {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }

  void ShowPointer(bool show) override { ::ShowCursor(show ? TRUE : FALSE); }

  std::unique_ptr<TDesktopSource> DesktopSource() override { return OpenWin32Desktop(); }

  std::unique_ptr<TNativeWindow> ShowWindow(TForm& form, const std::string& title) override {
    return std::make_unique<TWin32Window>(form, title);
  }

  // Until the quit request: the application terminating posts it, and so
  // does the end of the session.
  void RunMessageLoop(TApplication& application) override {
    MSG message;
    while (!application.Terminated()) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      // Tab and Shift+Tab would step the focus to the next control, of which
      // the window has none: they never become characters.
      if (!(message.message == WM_KEYDOWN && message.wParam == VK_TAB)) TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void ShowErrorBox(const std::string& caption, const std::string& text,
                    TNativeWindow* owner) override {
    if (box_up_) return;  // never a box inside a box
    box_up_ = true;
    TWin32Window::BoxOpened();
    // The pointer shows over the box: the hide count is the thread's, and
    // the box belongs to this thread. Raised as far as it takes, lowered
    // as far again after.
    int raised = 1;
    while (::ShowCursor(TRUE) < 0) ++raised;
    // Owned by the program's window (also while it is being made), which
    // takes no input while the box is up and is active again after it;
    // before there is one, the box holds the whole program.
    auto* window = static_cast<TWin32Window*>(owner);
    const HWND owner_window = window ? window->Handle() : TWin32Window::Current();
    MessageBoxW(owner_window, Widen(text).c_str(), Widen(caption).c_str(),
                MB_OK | MB_ICONERROR | (owner_window ? 0 : MB_TASKMODAL));
    while (raised-- > 0) ::ShowCursor(FALSE);
    TWin32Window::BoxClosed();
    box_up_ = false;
  }

 private:
  bool box_up_ = false;
};

}  // namespace

std::unique_ptr<TBackend> MakeBackend() { return std::make_unique<TWin32Backend>(); }
