// The application on X11 through SDL: the connection, the message loop, the
// session's end, the pointer's visibility and the error box.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>

#include "Forms.h"
#include "Keys.h"
#include "Platform.h"
#include "Window.h"
#include "X11Screen.h"

namespace {

TRect primary_screen;
TSdlWindow* main_window = nullptr;

// SIGTERM, SIGHUP and SIGINT mean the session is ending: the loop stops
// without closing the form. The handler only writes to a pipe that the loop
// waits on, so a signal is never missed between two waits.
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

// Without its display the program can show nothing and do nothing: it ends
// at once, before Xlib would exit from inside the event pump.
int OnDisplayLost(Display*) { _exit(1); }

// Every event SDL queues passes here first. The pointer and the keys are
// read from the raw X events, which carry what SDL leaves out: a key's
// modifier state at the press, and positions beyond the window while the
// button holds the pointer. SDL's own pointer events are not needed.
int FilterEvent(void*, SDL_Event* event) {
  switch (event->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return 0;
    case SDL_SYSWMEVENT: {
      const SDL_SysWMmsg* message = event->syswm.msg;
      if (message->subsystem != SDL_SYSWM_X11) return 0;
      const int type = message->msg.x11.event.type;
      return type == KeyPress || type == MotionNotify || type == ButtonPress ||
             type == ButtonRelease;
    }
    default:
      return 1;
  }
}

int DisplayFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  return ConnectionNumber(info.info.x11.display);
}

// A UTF-8 string's code points.
template <typename F>
void ForEachCharacter(const char* text, F f) {
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    char32_t c = *p++;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i) c = c << 6 | (*p++ & 0x3F);
    f(c);
  }
}

class Dispatcher {
 public:
  explicit Dispatcher(TSdlWindow& window) : window_(window), form_(window.Form()) {}

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_SYSWMEVENT:
        HandleX(e.syswm.msg->msg.x11.event);
        break;
      case SDL_TEXTINPUT:
        if (composed_text_follows_)
          ForEachCharacter(e.text.text, [&](char32_t c) { form_.DoKeyPress(c); });
        composed_text_follows_ = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          Application->HandleExceptions([&] { window_.PaintExposed(); });
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          form_.Close();
        }
        break;
    }
  }

 private:
  void HandleX(XEvent x_event) {
    switch (x_event.type) {
      case MotionNotify: {
        // One report at a time (see TSdlWindow): it is composed at once,
        // then asking where the pointer is now arms the next report. If it
        // has moved on meanwhile, that position follows straight away.
        int32_t x = x_event.xmotion.x, y = x_event.xmotion.y;
        form_.DoMouseMove(0, x, y);
        int32_t now_x = x, now_y = y;
        if (window_.Pointer(now_x, now_y) && (now_x != x || now_y != y))
          form_.DoMouseMove(0, now_x, now_y);
        break;
      }
      case ButtonPress:
        if (x_event.xbutton.button == Button1) left_pressed_ = true;
        break;
      case ButtonRelease:
        // A click is a press and a release over the client area. The press
        // holds the pointer for the window, so a release can come from
        // beyond it, and that is none; so is a release whose press went
        // elsewhere.
        if (x_event.xbutton.button == Button1) {
          const bool inside = x_event.xbutton.x >= 0 && x_event.xbutton.y >= 0 &&
                              x_event.xbutton.x < form_.ClientWidth &&
                              x_event.xbutton.y < form_.ClientHeight;
          if (left_pressed_ && inside) form_.DoClick();
          left_pressed_ = false;
        }
        break;
      case KeyPress:
        // An input method hands composed text back as a press without a
        // key; its characters follow as text.
        if (x_event.xkey.keycode == 0) {
          composed_text_follows_ = true;
        } else if (const char32_t key = TypedCharacter(x_event.xkey)) {
          form_.DoKeyPress(key);
        }
        break;
    }
  }

  TSdlWindow& window_;
  TForm& form_;
  bool left_pressed_ = false;
  bool composed_text_follows_ = false;
};

}  // namespace

void platform::Initialize() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The native X11 path (shared-memory images) rather than a GL renderer: it
  // updates only the rectangles asked for, at a fraction of the cost.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // The X server itself holds the pointer for the window from a button press
  // to its release, with the window's own event mask. SDL's extra grab would
  // bring every move of the drag, unthrottled.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
  XSetIOErrorHandler(OnDisplayLost);
  WatchSessionEnd();
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_SetEventFilter(FilterEvent, nullptr);

  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the display");
  primary_screen = PrimaryMonitor(display);
  XCloseDisplay(display);
}

int32_t TScreen::Width() const { return primary_screen.Width(); }
int32_t TScreen::Height() const { return primary_screen.Height(); }

int ShowCursor(bool show) { return SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

std::unique_ptr<TNativeWindow> platform::ShowWindow(TForm& form, const std::string& title) {
  auto window = std::make_unique<TSdlWindow>(form, title, primary_screen);
  main_window = window.get();
  return window;
}

void platform::RunMessageLoop(TApplication& application) {
  if (!main_window) return;
  Dispatcher dispatcher(*main_window);
  pollfd waits[2] = {{DisplayFd(main_window->Handle()), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  SDL_Event event;
  while (!application.Terminated() && !session_ended) {
    if (SDL_PollEvent(&event)) {
      dispatcher.Handle(event);
      continue;
    }
    // SDL_PollEvent stops at the end of what it last read without reading
    // again, while Xlib may have queued more meanwhile (every round trip a
    // handler makes reads ahead): read it all before sleeping, so that the
    // connection's silence really means nothing is waiting.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) continue;
    if (poll(waits, 2, -1) < 0 && errno != EINTR) break;
  }
  main_window = nullptr;
}

void platform::ShowErrorBox(const std::string& caption, const std::string& text,
                            TNativeWindow* owner) {
  auto* window = static_cast<TSdlWindow*>(owner);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(),
                           window ? window->Handle() : nullptr);
  // The program's window takes no input while the box is up: what reached it
  // meanwhile is dropped.
  if (window) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    SDL_FlushEvent(SDL_SYSWMEVENT);
    // A dropped motion report must still be answered, or no other comes.
    int32_t x, y;
    window->Pointer(x, y);
  }
}
