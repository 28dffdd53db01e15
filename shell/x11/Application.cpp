// The application on X11: the connection, the message loop, the session's end,
// the pointer's visibility and the error box.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <stdexcept>

#include "Backend.h"
#include "Forms.h"
#include "linux/Process.h"
#include "x11/Desktop.h"
#include "x11/ErrorBox.h"
#include "x11/ErrorTrap.h"
#include "x11/Loop.h"
#include "x11/Screen.h"
#include "x11/Window.h"

namespace {

TX11Screen screen;
TX11Window* main_window = nullptr;
bool pointer_visible = true;

// Without its display the program can show nothing and do nothing: it ends
// at once. Xlib would end the process after this handler anyway.
int OnDisplayLost(Display*) { _exit(1); }

}  // namespace

void PumpEvents(Display* display, const std::function<bool()>& done,
                const std::function<void(XEvent&)>& handle) {
  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {SessionEndFd(), POLLIN, 0}};
  XEvent event;
  while (!done() && !SessionEnded()) {
    if (!XPending(display)) {
      if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
      continue;
    }
    XNextEvent(display, &event);
    if (!XFilterEvent(&event, None)) handle(event);  // else the input method took it
  }
}

namespace {

class TX11Backend : public TBackend {
 public:
  explicit TX11Backend(bool (*wayland_answers)()) : wayland_answers_(wayland_answers) {}
  ~TX11Backend() override {
    if (screen.display) XCloseDisplay(screen.display);
    screen.display = nullptr;
  }

  void Initialize() override {
    OpenStandardDescriptors();
    KeepOutOfCoreDumps();
    std::setlocale(LC_CTYPE, "");
    if (!XSupportsLocale()) std::setlocale(LC_CTYPE, "C");
    XSetLocaleModifiers("");
    WatchSessionEnd();
    screen = OpenScreen();
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(OnDisplayLost);
  }

  TRect ScreenSize() override { return {0, 0, screen.monitor.Width(), screen.monitor.Height()}; }

  // Hidden over the program's window by a blank cursor of the window's own,
  // so nothing needs undoing if the program dies.
  void ShowPointer(bool show) override {
    pointer_visible = show;
    if (main_window) main_window->SetPointerVisible(show);
  }

  std::unique_ptr<TDesktopSource> DesktopSource() override {
    if (!screen.display) return nullptr;
    return OpenX11Desktop(screen, wayland_answers_);
  }

  TPixelLayout DesktopLayout() override {
    return screen.display ? CopyLayout(screen.format) : TPixelLayout::Bgr24;
  }

  std::unique_ptr<TNativeWindow> ShowWindow(TForm& form, const std::string& title) override {
    auto window = std::make_unique<TX11Window>(screen, form, title, pointer_visible);
    main_window = window.get();
    return window;
  }

  void RunMessageLoop(TApplication& application) override {
    PumpEvents(
        screen.display, [&] { return application.Terminated(); },
        [](XEvent& e) {
          if (main_window && e.xany.window == main_window->Handle()) main_window->Dispatch(e);
        });
    main_window = nullptr;
  }

  void ShowErrorBox(const std::string& caption, const std::string& text,
                    TNativeWindow* owner) override {
    if (SessionEnded()) return;  // the program ends without a word
    auto* window = static_cast<TX11Window*>(owner);
    RunX11ErrorBox(screen, caption, text, window ? window->Handle() : 0, [&](XEvent& e) {
      if (window && e.xany.window == window->Handle()) window->Dispatch(e);
    });
    // The window takes the keys again.
    if (window) {
      window->TakeFocus();
      window->RearmMotion();  // a motion report dropped meanwhile must be answered
    }
  }

 private:
  bool (*wayland_answers_)();
};

}  // namespace

std::unique_ptr<TBackend> MakeX11Backend(bool (*wayland_answers)()) {
  return std::make_unique<TX11Backend>(wayland_answers);
}
