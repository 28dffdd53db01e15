// The application on X11: the connection, the message loop, the session's end,
// the pointer's visibility and the error box.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <stdexcept>

#include "Backend.h"
#include "Desktop.h"
#include "ErrorBox.h"
#include "ErrorTrap.h"
#include "Forms.h"
#include "Loop.h"
#include "Screen.h"
#include "Window.h"

namespace {

TX11Screen screen;
TX11Window* main_window = nullptr;
bool pointer_visible = true;
bool box_up = false;

// SIGTERM, SIGHUP and SIGINT mean the session is ending: the loop stops
// without closing the form. The handler only writes to a pipe that every
// wait watches, so a signal is never missed between two waits.
int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t session_ended = 0;

void OnSessionEnd(int) {
  const int saved = errno;
  session_ended = 1;
  const char byte = 0;
  [[maybe_unused]] ssize_t n = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

void WatchSessionEnd() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("Out of system resources");
  struct sigaction action {};
  action.sa_handler = OnSessionEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}

// Descriptors 0, 1 and 2 are valid before anything else is opened: a
// connection that landed on 2 would receive whatever a library writes to
// stderr.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (opened != fd && opened >= 0) close(opened);
    }
}

// The desktop copy may show passwords: no core dump may hold it.
void KeepOutOfCoreDumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// Without its display the program can show nothing and do nothing: it ends
// at once. Xlib would end the process after this handler anyway.
int OnDisplayLost(Display*) { _exit(1); }

}  // namespace

bool SessionEnded() { return session_ended != 0; }

void PumpEvents(Display* display, const std::function<bool()>& done,
                const std::function<void(XEvent&)>& handle) {
  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  XEvent event;
  while (!done() && !session_ended) {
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
    if (main_window) main_window->SetPointerVisible(show || box_up);
  }

  std::unique_ptr<TDesktopSource> DesktopSource() override {
    if (!screen.display) return nullptr;
    return std::make_unique<TX11Desktop>(screen);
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
          if (main_window && e.xany.window == main_window->Handle())
            main_window->Dispatch(e, false);
        });
    main_window = nullptr;
  }

  void ShowErrorBox(const std::string& caption, const std::string& text,
                    TNativeWindow* owner) override {
    if (box_up || session_ended) return;  // never a box inside a box
    auto* window = static_cast<TX11Window*>(owner);
    box_up = true;
    if (window) window->SetPointerVisible(true);
    RunErrorBox(screen, caption, text, window ? window->Handle() : 0, [&](XEvent& e) {
      if (window && e.xany.window == window->Handle()) window->Dispatch(e, true);
    });
    box_up = false;
    // The window takes input again, and the keys.
    if (window) {
      window->SetPointerVisible(pointer_visible);
      window->TakeFocus();
      window->RearmMotion();  // a motion report dropped meanwhile must be answered
    }
  }
};

}  // namespace

std::unique_ptr<TBackend> MakeX11Backend() { return std::make_unique<TX11Backend>(); }
