// The program as a good citizen of the X desktop: the screen copy stays in
// the process, nothing outlives it or is left changed, the screen saver works
// as with any window, and the error box can always be answered.
#include "FakeCompositor.h"
#include "Privacy.h"
#include "Session.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

Window Focus(Display* d) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus;
}

// The process's address space now (VmSize), in bytes; -1 if unknown.
long AddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) * 1024;
  return -1;
}

// Whether a window manager runs on d's screen (it holds the root's
// redirection), waited for: a window manager is a program of its own, and
// starting one took longer than ten seconds beside the Wine tests.
bool WindowManagerRuns(Display* d) {
  return Eventually(
      [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
               (a.all_event_masks & SubstructureRedirectMask);
      },
      std::chrono::seconds(60));
}

}  // namespace

// The copy may show passwords: no other user may read memory that holds it,
// shared with the server or not.
TEST(Citizen, NoOtherUserCanReachTheScreenCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  Session s(640, 480);
  s.Start();
  s.MoveAndExpectFrame(320, 240);
  const TReach reach = ReachAsNobody(s.program->Pid());
  EXPECT_EQ(reach.opened, 0) << reach.segments << " segments, " << reach.paths << " paths";
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
}

// With a core dump allowed and asked for, none is written: it would hold the
// copy.
TEST(Citizen, NoCoreDumpHoldsTheScreenCopy) {
  std::ifstream pattern("/proc/sys/kernel/core_pattern");
  std::string core;
  std::getline(pattern, core);
  if (core.empty() || core[0] == '|' || core.find('/') != std::string::npos)
    GTEST_SKIP() << "core files do not land in the working folder here: " << core;
  char folder[] = "/tmp/tivona-core-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  for (int signal : {SIGQUIT, SIGABRT, SIGSEGV}) {
    SCOPED_TRACE(signal);
    Session s(320, 240);
    s.Start(std::string("cd ") + folder + " && ulimit -c unlimited && exec \"$TIVONA\"");
    s.MoveAndExpectFrame(100, 100);
    kill(s.program->Pid(), signal);
    ASSERT_TRUE(s.program->WaitExit().has_value());
    EXPECT_EQ(Entries(folder), std::vector<std::string>{});
  }
  rmdir(folder);
}

// Nothing starts or talks to a bus, and the screen saver starts while the
// program runs, as over any other window.
TEST(Citizen, NoBusAndTheScreenSaverStillStarts) {
  char home[] = "/tmp/tivona-home-XXXXXX";
  ASSERT_TRUE(mkdtemp(home));
  Session s(640, 480);
  Display* d = s.server.Dpy();
  XSetScreenSaver(d, 1, 0, DontPreferBlanking, AllowExposures);
  XSync(d, False);
  s.Start(std::string("unset DBUS_SESSION_BUS_ADDRESS; HOME=") + home + " exec \"$TIVONA\"");
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  EXPECT_TRUE(Eventually([&] {
    XScreenSaverQueryInfo(d, DefaultRootWindow(d), info);
    return info->state == ScreenSaverOn;
  })) << "the screen saver never started";
  XFree(info);
  // No child process, now or left behind.
  bool child = false;
  for (const std::string& p : Entries("/proc")) {
    std::ifstream stat("/proc/" + p + "/stat");
    std::string pid, name, state;
    long parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == s.program->Pid()) child = true;
  }
  EXPECT_FALSE(child) << "the program started a process";
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
  EXPECT_EQ(Entries(home), std::vector<std::string>{}) << "something was written to HOME";
  rmdir(home);
}

// Without a window manager the program takes the keyboard, and gives it
// back where it was: PointerRoot, or the window that had it.
TEST(Citizen, TheKeyboardFocusGoesBackWhereItWas) {
  Session s(640, 480);
  Display* d = s.server.Dpy();
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  s.Start();
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
  EXPECT_EQ(Focus(d), Window(PointerRoot));

  const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 50, 50, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  ASSERT_TRUE(Eventually([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(d, other, &a) && a.map_state == IsViewable;
  }));
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  s.Start();
  EXPECT_TRUE(Eventually([&] { return Focus(d) != other; })) << "the program never took the keys";
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
  EXPECT_EQ(Focus(d), other);
}

namespace {

// A window of the test's own, mapped and named, for a window manager to manage.
Window MapNamedWindow(XServer& server, const std::string& name, const TRect& r) {
  Display* d = server.Dpy();
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), r.Left, r.Top, unsigned(r.Width()),
                                       unsigned(r.Height()), 0, 0, 0);
  XStoreName(d, w, name.c_str());
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, w, &hints);
  XMapWindow(d, w);
  XSync(d, False);
  EXPECT_TRUE(Eventually([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  })) << name
      << " never showed";
  return w;
}

Window ActiveWindow(Display* d) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
      n == 1)
    active = Window(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return active;
}

}  // namespace

// Under i3 the keyboard goes back to the window that had it, the pointer
// resting over another; i3's own idea of the active window agrees. With
// focus following the mouse, the window had the keys by a request that came
// after the pointer had moved on to the other (as from a task bar or i3's own
// command).
TEST(Citizen, UnderI3TheFocusGoesBackToTheWindowThatHadIt) {
  struct Case {
    const char* settings;
    bool activated;  // the first window made active again by a request
  };
  for (const Case& c : {Case{"focus_follows_mouse no\n", false}, Case{"", true}}) {
    const char* settings = c.settings;
    SCOPED_TRACE(std::string(settings) + (c.activated ? "activated" : ""));
    Session s(1024, 768);
    Display* d = s.server.Dpy();
    char config[] = "/tmp/tivona-i3-XXXXXX";
    const int fd = mkstemp(config);
    ASSERT_GE(fd, 0);
    const std::string text = std::string("# i3 config file (v4)\n") + settings;
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    Program i3(s.server, std::vector<std::string>{"i3", "-c", config});
    ASSERT_TRUE(WindowManagerRuns(d)) << "i3 did not start";
    const Window typing = MapNamedWindow(s.server, "typing", {0, 0, 300, 300});
    const Window other = MapNamedWindow(s.server, "other", {0, 0, 300, 300});
    // i3 tiles them side by side and focuses the newest: the first is made
    // active, the pointer over it, then the pointer moves on to the other.
    const auto centre = [&](Window w) {
      XWindowAttributes at{};
      int x = 0, y = 0;
      Window child;
      EXPECT_TRUE(XGetWindowAttributes(d, w, &at) &&
                  XTranslateCoordinates(d, w, DefaultRootWindow(d), at.width / 2, at.height / 2, &x,
                                        &y, &child));
      return std::pair{x, y};
    };
    // Made active by request, as a task bar or i3's own command does, until
    // i3 has it (it may not have finished managing the window).
    const auto activate = [&](Window w) {
      return Eventually([&] {
        if (Focus(d) == w && ActiveWindow(d) == w) return true;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &e);
        XSync(d, False);
        return false;
      });
    };
    s.server.Move(centre(typing).first, centre(typing).second);
    ASSERT_TRUE(activate(typing)) << "i3 did not focus the window";
    s.server.Move(centre(other).first, centre(other).second);
    if (c.activated) {
      // i3 takes the requests after the pointer's arrival, which it may have
      // answered by focusing the other.
      ASSERT_TRUE(activate(other));
      ASSERT_TRUE(activate(typing));
    }
    const Window before = typing;
    ASSERT_TRUE(Eventually([&] { return Focus(d) == before && ActiveWindow(d) == before; }));
    s.Start();
    EXPECT_TRUE(Eventually([&] { return Focus(d) != before; }))
        << "the program never took the keys";
    s.server.Key(XK_a, true);
    s.server.Key(XK_a, false);
    s.ExpectExit();
    EXPECT_TRUE(Eventually([&] { return Focus(d) == before && ActiveWindow(d) == before; }))
        << "the focus is on " << Focus(d) << " and i3 names " << ActiveWindow(d) << ", not "
        << before;
    unlink(config);
  }
}

// The window goes on the X screen DISPLAY names, over that screen.
TEST(Citizen, RunsOnTheScreenTheDisplayNames) {
  Session s(640, 480, 24, {}, {"-screen", "1", "800x600x24"});
  s.program = std::make_unique<Program>(s.server, Shell("DISPLAY=\"$DISPLAY.1\" exec \"$TIVONA\""));
  Display* d = s.server.Dpy();
  Window w = 0;
  XWindowAttributes a{};
  ASSERT_TRUE(Eventually([&] {
    w = s.server.FindWindow("Tivona", s.program->Pid(), 1);
    return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  })) << "no window on screen 1";
  EXPECT_EQ(TRect({a.x, a.y, a.x + a.width, a.y + a.height}), TRect({0, 0, 800, 600}));
  EXPECT_FALSE(s.server.FindWindow("Tivona", s.program->Pid(), 0)) << "a window on screen 0";
  kill(s.program->Pid(), SIGTERM);
  s.ExpectExit();
}

// A window manager that ignores the request for the full screen and frames
// its windows (twm): the window still lies exactly over the monitor, and the
// spot shows the copy where it was.
TEST(Citizen, UnderAWindowManagerThatFramesWindows) {
  const TRect primary{200, 0, 1000, 600};
  Session s(1000, 600, 24, {primary});
  Display* d = s.server.Dpy();
  Program twm(s.server, std::vector<std::string>{"twm"});
  ASSERT_TRUE(WindowManagerRuns(d)) << "twm did not start";
  s.Start();
  const Window w = s.server.FindWindow("Tivona", s.program->Pid());
  int x = 0, y = 0;
  Window child;
  XWindowAttributes a{};
  EXPECT_TRUE(Eventually([&] {
    return XGetWindowAttributes(d, w, &a) &&
           XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child) &&
           TRect({x, y, x + a.width, y + a.height}) == primary;
  })) << "at "
      << x << "," << y << " size " << a.width << "x" << a.height;
  s.MoveAndExpectFrame(400, 300);
  s.MoveAndExpectFrame(0, 0);
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
}

// One wide X screen split into two monitors, the primary on the right, under
// a window manager that makes a full-screen window cover the whole X screen
// unless told which monitors to span (xfwm4): the spot is still under the
// pointer, and the other monitor keeps showing its desktop.
TEST(Citizen, AScreenSplitIntoMonitorsUnderAWindowManagerThatSpansThemAll) {
  const TRect right{1920, 0, 3840, 1080}, left{0, 0, 1920, 1080};
  Session s(3840, 1080, 24);
  Display* d = s.server.Dpy();
  ASSERT_TRUE(
      s.server.Run("xrandr --setmonitor LEFT 1920/508x1080/286+0+0 none && "
                   "xrandr --setmonitor '*RIGHT' 1920/508x1080/286+1920+0 none"));
  s.primary = right;
  s.desktop = s.server.Read(right);
  // xfwm4 keeps its settings and session files in a folder of the test's
  // own, not in the home folder of whoever runs the tests.
  char own[] = "/tmp/tivona-xfwm4.XXXXXX";
  ASSERT_NE(mkdtemp(own), nullptr);
  const std::string folder = own;
  const struct Remove {
    std::string folder;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } cleanup{folder};
  Program xfwm4(s.server, std::vector<std::string>{"env", "XDG_CONFIG_HOME=" + folder + "/config",
                                                   "XDG_CACHE_HOME=" + folder + "/cache",
                                                   "XDG_DATA_HOME=" + folder + "/data", "xfwm4",
                                                   "--compositor=off", "--sm-client-disable"});
  ASSERT_TRUE(WindowManagerRuns(d)) << "xfwm4 did not start";
  const TPicture left_before = s.server.Read(left);
  s.server.Move(right.Left + 10, 10);
  s.Start();
  // The window manager may move the window after it shows: each frame is
  // awaited.
  for (auto [x, y] : {std::pair{960, 540}, {0, 0}, {1919, 1079}, {5, 600}})
    s.MoveAndExpectFrame(x, y);
  EXPECT_EQ(Compare(s.server.Read(left), left_before).Count, 0u) << "the left monitor is covered";
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
}

// The window made to cover the whole X screen after it shows, as a window
// manager that ignores which monitors to span would: the spot is still drawn
// under the pointer, over the copied monitor, and the rest of the window is
// black.
TEST(Citizen, AWindowSpreadOverEveryMonitorStillShowsTheSpotUnderThePointer) {
  const TRect right{1920, 0, 3840, 1080}, left{0, 0, 1920, 1080};
  Session s(3840, 1080, 24, {right, left});
  Display* d = s.server.Dpy();
  s.server.Move(right.Left + 10, 10);
  s.Start();
  const Window w = s.server.FindWindow("Tivona", s.program->Pid());
  ASSERT_TRUE(w);
  XMoveResizeWindow(d, w, 0, 0, 3840, 1080);
  XSync(d, False);
  ASSERT_TRUE(Eventually([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.x == 0 && a.width == 3840;
  }));
  for (auto [x, y] : {std::pair{960, 540}, {0, 0}, {1919, 1079}, {5, 600}})
    s.MoveAndExpectFrame(x, y);
  TPicture black;
  black.SetFillColour(clBlack);
  black.SetSize(left.Width(), left.Height());
  EXPECT_EQ(Compare(s.server.Read(left), black).Count, 0u);
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
}

// Started with standard error closed, on a server without RandR: Xlib's
// warning about the missing extension must not land in the X connection.
TEST(Citizen, StartsWithStandardErrorClosedOnAServerWithoutRandr) {
  Session s(640, 480, 24, {}, {"-extension", "RANDR"});
  s.Start("exec 2>&-; exec \"$TIVONA\"");
  s.MoveAndExpectFrame(320, 240);
  s.server.Key(XK_Escape, true);
  s.ExpectExit();
}

namespace {

// The primary monitor reaches past the root, so the screen cannot be read and
// the box comes up before the window.
struct BoxSession : Session {
  Window box = 0;
  XWindowAttributes box_at{};

  explicit BoxSession(const std::string& command = "exec \"$TIVONA\"")
      : Session(800, 600, 24, {TRect{400, 0, 1200, 600}}) {
    program = std::make_unique<Program>(server, Shell(command));
    Display* d = server.Dpy();
    EXPECT_TRUE(Eventually([&] {
      box = server.FindWindow("Tivona", program->Pid());
      return box && XGetWindowAttributes(d, box, &box_at) && box_at.map_state == IsViewable &&
             box_at.width < 800;
    })) << "no error box";
  }

  // The box has gone and the program's window shows.
  bool WindowShows() {
    Display* d = server.Dpy();
    const Window w = server.FindWindow("Tivona", program->Pid());
    XWindowAttributes a;
    return w && w != box && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
           a.width == 800;
  }
};

}  // namespace

TEST(Citizen, TheErrorBoxIsAnsweredWithEnterEscSpaceOrOK) {
  for (KeySym answer : {KeySym(XK_Return), KeySym(XK_Escape), KeySym(XK_space), KeySym(NoSymbol)}) {
    SCOPED_TRACE(answer);
    BoxSession s;
    // On screen, on the primary monitor, with the pointer visible over it.
    const TRect on_screen{400, 0, 800, 600};
    const TRect at{s.box_at.x, s.box_at.y, s.box_at.x + s.box_at.width,
                   s.box_at.y + s.box_at.height};
    EXPECT_EQ(Intersect(at, on_screen), at);
    EXPECT_NEAR((at.Left + at.Right) / 2, 600, 1);
    EXPECT_NEAR((at.Top + at.Bottom) / 2, 300, 1);
    s.server.Move(at.Left + at.Width() / 2, at.Top + at.Height() / 2);
    EXPECT_FALSE(s.server.PointerInvisible());
    if (answer == NoSymbol) {
      s.server.Move(at.Left + at.Width() / 2, at.Bottom - 28);  // OK
      s.server.Click(1);
    } else {
      s.server.Key(answer, true);
      s.server.Key(answer, false);
    }
    EXPECT_TRUE(Eventually([&] { return s.WindowShows(); })) << "the window did not follow the box";
    s.server.Click(1);
    s.ExpectExit();
  }
}

// A long message is wrapped to fit a small screen, whole: the word that this
// is a Wayland session, where a compositor answers at the session's default
// Wayland display.
TEST(Citizen, ALongMessageFitsTheScreen) {
  FakeCompositor compositor;
  BoxSession s("XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR='" + compositor.RuntimeDir() +
               "' exec \"$TIVONA\"");
  const TRect at{s.box_at.x, s.box_at.y, s.box_at.x + s.box_at.width, s.box_at.y + s.box_at.height};
  EXPECT_EQ(Intersect(at, TRect{400, 0, 800, 600}), at);
  EXPECT_GT(at.Height(), 100) << "the text is on one line";
  kill(s.program->Pid(), SIGTERM);
  s.ExpectExit();
}

// A desktop all black on a working X server, with a WAYLAND_DISPLAY left over
// that names no socket: no Wayland compositor answers, so this is no Wayland
// session and the black desktop is shown as it is, without a box.
TEST(Citizen, ABlackDesktopBesideADeadWaylandSocketIsNoWaylandSession) {
  XServer server(640, 480, 24, {"-br"});
  char runtime[] = "/tmp/tivona-runtime-XXXXXX";
  ASSERT_TRUE(mkdtemp(runtime));
  Program program(server, Shell(std::string("XDG_RUNTIME_DIR=") + runtime +
                                " WAYLAND_DISPLAY=no-such-socket XDG_SESSION_TYPE=wayland "
                                "exec \"$TIVONA\""));
  Display* d = server.Dpy();
  Window w = 0;
  XWindowAttributes a{};
  ASSERT_TRUE(Eventually([&] {
    w = server.FindWindow("Tivona", program.Pid());
    return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  })) << "no window";
  EXPECT_EQ(TRect({a.x, a.y, a.x + a.width, a.y + a.height}), server.Root()) << "a box came first";
  server.Key(XK_Escape, true);
  EXPECT_EQ(program.WaitExit(), std::optional<int>(0));
  rmdir(runtime);
}

// A desktop all black on the X server of a Wayland session (Xwayland's reads
// black) where the compositor answers but offers no windows, at the
// session's socket whatever its number: the box says this is a Wayland
// session before the window shows.
TEST(Citizen, ABlackDesktopInAWaylandSessionGetsTheBoxWhateverItsSocket) {
  for (const char* socket : {"wayland-0", "wayland-1"}) {
    SCOPED_TRACE(socket);
    FakeCompositor compositor(socket);
    XServer server(640, 480, 24, {"-br"});
    Program program(server, Shell("XDG_RUNTIME_DIR='" + compositor.RuntimeDir() +
                                  "' XDG_SESSION_TYPE=wayland exec \"$TIVONA\""));
    Display* d = server.Dpy();
    XWindowAttributes a{};
    EXPECT_TRUE(Eventually([&] {
      const Window w = server.FindWindow("Tivona", program.Pid());
      return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    })) << "no window";
    EXPECT_LT(a.width, 640) << "the window came without a box";
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0));
  }
}

// A move takes no memory: the frame is a description, and each spot is
// composed into memory had when the window was made. With its address space
// capped at what it holds once it follows the pointer, the program still
// follows it with exact frames (no box, no silent end), and ends on a key.
// The cap waits for a first move: the window shows black before the input
// method opens and the staging memory is had, and on a busy machine those
// can come after the first frame.
// On a 16-bit screen, whose frame is converted from rows in the three-byte
// layout, and at 24 bits, where the spot is composed straight into the
// memory shared with the server.
TEST(Citizen, AMoveTakesNoMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer reserves its memory beforehand";
#endif
  for (int depth : {16, 24}) {
    SCOPED_TRACE(depth);
    Session s(1920, 1080, depth);
    s.server.Move(0, 0);
    s.Start();
    s.MoveAndExpectFrame(100, 100);
    const long now = AddressSpace(s.program->Pid());
    ASSERT_GT(now, 0);
    const rlimit limit{rlim_t(now), rlim_t(now)};
    ASSERT_EQ(prlimit(s.program->Pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
    for (auto [x, y] : {std::pair{960, 540}, {1919, 1079}, {5, 1000}, {961, 541}})
      s.MoveAndExpectFrame(x, y);
    EXPECT_TRUE(s.program->Running());
    s.server.Key(XK_Escape, true);
    s.ExpectExit();
  }
}

// SIGTERM, SIGINT and SIGHUP end the program at once, also while a box is up.
TEST(Citizen, TheSessionEndingEndsItWhileTheBoxIsUp) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    BoxSession s;
    kill(s.program->Pid(), signal);
    s.ExpectExit();
  }
}
