// The application on Win32: the window class, the message loop, the end of the
// session, the pointer's visibility and the error box.
#include "Backend.h"
#include "Forms.h"
#include "win32/Desktop.h"
#include "win32/ErrorBox.h"
#include "win32/Keys.h"
#include "win32/Window.h"

namespace {

class TWin32Backend : public TBackend {
 public:
  void Initialize() override { TWin32Window::Register(GetModuleHandleW(nullptr)); }

  TRect ScreenSize() override {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }

  // The system counts shows and hides for the thread; a pointer that starts
  // hidden (no mouse attached) needs more than one show.
  void ShowPointer(bool show) override {
    int count = ::ShowCursor(show ? TRUE : FALSE);
    while (show ? count < 0 : count >= 0) count = ::ShowCursor(show ? TRUE : FALSE);
  }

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
      TWin32Keys::Translate(message);
      DispatchMessageW(&message);
    }
  }

  void ShowErrorBox(const std::string& caption, const std::string& text,
                    TNativeWindow* owner) override {
    // Owned by the program's window, also while it is being made.
    auto* window = static_cast<TWin32Window*>(owner);
    RunWin32ErrorBox(caption, text, window ? window->Handle() : TWin32Window::Current());
    TWin32Window::PaintMissed();
  }
};

}  // namespace

std::unique_ptr<TBackend> MakeBackend() { return std::make_unique<TWin32Backend>(); }
