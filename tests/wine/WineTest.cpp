// The Windows program under Wine, in a real X server: every test starts its
// own Xvfb with a Wine desktop of the screen's size on it (the prefix sets
// that up), shows a known picture there with a Windows program of ours, runs
// tivona.exe over it, drives it through XTest and reads the screen back.
//
// The prefixes are made once per run (the test registration says so, and
// that the tests never run at the same time, since they share them).
// gtest first: the X headers define None, which gtest names a type.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "KeysAndClicks.h"
#include "KnownDesktop.h"
#include "LiteralCompose.h"
#include "Texts.h"
#include "XSession.h"

namespace {

using std::chrono::seconds;

const std::string Build = TIVONA_WINDOWS_BUILD;
const std::string Tivona = Build + "/tivona.exe";
const std::string Painter = Build + "/tests/windows/painter.exe";
const std::string Poke = Build + "/tests/windows/poke.exe";
const std::string NoDesktop = Build + "/tests/windows/tivona_no_desktop.exe";
const std::string NoPaintStrip = Build + "/tests/windows/tivona_no_paint_strip.exe";
const std::string Version = TIVONA_VERSION;
const std::string Installer = Build + "/package/tivona-" + Version + "-win64.msi";
// The same program's installer made again, and as the next version in each
// part of the version that Windows Installer compares.
const std::string RebuiltInstaller = Build + "/tests/windows/tivona-rebuilt-win64.msi";
const std::string NextInstaller(const std::string& part) {
  return Build + "/tests/windows/tivona-next-" + part + "-win64.msi";
}
constexpr int Width = 803, Height = 601;  // rows of an odd number of bytes

const std::string Prefixes = TIVONA_WINE_PREFIXES;
// Every Wine program the tests start runs in the prefix with the Wine
// desktop, unless told otherwise, Wine keeps its debugging output back, and
// its menu builder stays off: it would copy the Start menu into the user's
// own Linux menus (the prefixes turn it off too).
const bool environment = [] {
  setenv("WINEPREFIX", (Prefixes + "/desktop").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
  return true;
}();

// Runs command; its output, and its exit code in code.
std::string Output(const std::string& command, int* code = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  std::erase(out, '\r');  // Windows ends its lines with CR LF
  const int status = pclose(pipe);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The Windows path of a file: the Unix root is drive Z.
std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// A server whose Wine desktop shows the known picture.
struct WineSession {
  XServer server{Width, Height};
  TPicture desktop = KnownDesktop(Width, Height);
  std::unique_ptr<Program> painter;
  std::unique_ptr<Program> program;

  WineSession() {
    painter = std::make_unique<Program>(server, std::vector<std::string>{"wine", Painter});
    EXPECT_TRUE(Eventually([&] { return Compare(Screen(), desktop).Count == 0; }, seconds(60)))
        << "the Wine desktop does not show the picture";
  }

  ~WineSession() {
    // Every Wine process of the prefix goes with this server.
    program.reset();
    painter.reset();
    server.Run("wineserver -k; wineserver -w");
  }

  TPicture Screen() const { return server.Read({0, 0, Width, Height}); }

  TPicture Frame(int x, int y) const { return LiteralFrameImage(desktop, x, y); }
  TPicture Black() const { return Frame(-100000, -100000); }

  // Runs poke.exe with verb; its output, and its exit code in code.
  std::string RunPoke(const std::string& verb, int* code = nullptr) const {
    return Output("DISPLAY=" + server.Name() + " wine " + Poke + " " + verb, code);
  }

  std::pair<int, int> Pointer() const { return server.Pointer(); }

  // Waits for the window's first frame: black, or the spot at the pointer,
  // since a window appearing under the pointer is told of it as of a move.
  void ExpectFirstFrame(const char* what) {
    const TPicture black = Black();
    const auto [x, y] = Pointer();
    const TPicture entered = Frame(x, y);
    Difference d;
    EXPECT_TRUE(Eventually(
        [&] {
          const TPicture shown = Screen();
          return (d = Compare(shown, black)).Count == 0 || Compare(shown, entered).Count == 0;
        },
        seconds(60)))
        << what << ": " << d.Count << " pixels differ from black, first " << d.First;
  }

  // Starts the program and waits for its first frame.
  void Start(const std::vector<std::string>& command = {"wine", Tivona}) {
    program = std::make_unique<Program>(server, command);
    ExpectFirstFrame("no first frame");
  }

  void MoveAndExpectFrame(int x, int y) {
    server.Move(x, y);
    const Difference d = AwaitPicture([&] { return Screen(); }, Frame(x, y));
    EXPECT_EQ(d.Count, 0u) << "at " << x << "," << y << ": " << d;
  }

  // The program has handled everything so far and is still running: it
  // follows one more move.
  void ExpectStillRunning() {
    const int x = Width / 3, y = Height / 2;
    MoveAndExpectFrame(Pointer() == std::pair{x, y} ? x + 1 : x, y);  // a real move
    EXPECT_TRUE(program->Running());
  }

  // The program ends with code 0, and the desktop shows again.
  void ExpectExit() {
    const std::optional<int> status = program->WaitExit(seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(Eventually([&] { return Compare(Screen(), desktop).Count == 0; }))
        << "the window stays on the screen";
  }
};

TEST(Wine, CoversTheScreenAndShowsExactFrames) {
  WineSession s;
  s.server.Move(Width - 1, Height - 1);
  s.Start();
  // Borderless, at the origin, exactly the screen's size, not owned.
  EXPECT_EQ(s.RunPoke("window").substr(0, 56),
            "rect 0 0 803 601 client 803 601 style 94000000 exstyle 0");
  EXPECT_TRUE(Eventually([&] { return s.server.PointerInvisible(); })) << "the pointer shows";

  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                             {Width - 1, Height - 1},
                                                             {Width / 2, Height / 2},
                                                             {Width / 2 + 1, Height / 2},
                                                             {249, 250},
                                                             {Width - 1, 0},
                                                             {0, Height - 1},
                                                             {Width / 2, 3}})
    s.MoveAndExpectFrame(x, y);

  // A repaint the system asks for shows the same frame.
  int code = -1;
  s.RunPoke("repaint", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Compare(s.Screen(), s.Frame(Width / 2, 3)).Count, 0u);

  s.server.Key(XK_Escape, true);
  s.server.Key(XK_Escape, false);
  s.ExpectExit();
}

// The key and click table under Wine: one Wine desktop, the program started
// afresh for each case, with the pointer brought onto its window.
class WineInput : public TInputSession {
 public:
  void Start(const std::string& layout) override {
    ASSERT_EQ(layout, "us") << "the Wine desktop keeps the layout it started with";
    s_.server.Move(10, 10);
    s_.Start();
    s_.MoveAndExpectFrame(200, 150);
  }
  void Press(const std::vector<std::string>& keys) override { s_.server.Press(keys); }
  void Click(TButton button) override { s_.server.Click(button); }
  void ExpectStillRunning() override { s_.ExpectStillRunning(); }
  void ExpectExit() override { s_.ExpectExit(); }

 private:
  WineSession s_;
};

TEST(Wine, KeysAndClicks) {
  WineInput s;
  RunInputCases(Wine, "us", s);
}

TEST(Wine, ALeftButtonPressedBeforeTheWindowIsNoClick) {
  WineSession s;
  s.server.Move(10, 10);
  s.server.Button(1, true);
  s.Start();
  s.server.Button(1, false);
  s.ExpectStillRunning();
  s.server.Click(1);
  s.ExpectExit();
}

// The program built on a desktop that gives no device context: the box comes
// first, captioned "Tivona", with the error icon, and the pointer shows over
// it; then the window shows, black, with the pointer hidden; moves compose
// nothing and a click still ends the program.
TEST(Wine, ADesktopThatCannotBeReadIsReportedInTheErrorBox) {
  WineSession s;
  s.server.Move(10, 10);
  s.program = std::make_unique<Program>(s.server, std::vector<std::string>{"wine", NoDesktop});
  std::string box;
  EXPECT_TRUE(Eventually([&] { return !(box = s.RunPoke("box")).empty(); }, seconds(60)));
  EXPECT_EQ(box, "text \"" + std::string(Texts::NoCanvas) + ".\" icon 1 owner 0\n");
  int code = -1;
  s.RunPoke("window", &code);
  EXPECT_EQ(code, 1) << "the window is there before the box is closed";
  s.server.Move(Width / 2, Height / 2);  // over the box
  EXPECT_TRUE(Eventually([&] { return !s.server.PointerInvisible(); }))
      << "no pointer to answer the box with";

  s.RunPoke("box-ok");
  const TPicture black = s.Black();
  EXPECT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }));
  EXPECT_TRUE(Eventually([&] { return s.server.PointerInvisible(); }))
      << "the pointer shows over the window after the box";
  s.server.Move(300, 300);
  s.server.Move(310, 300);
  EXPECT_EQ(s.RunPoke("window").substr(0, 16), "rect 0 0 803 601");  // a round trip
  EXPECT_EQ(Compare(s.Screen(), black).Count, 0u) << "a move composed from nothing";
  s.server.Click(1);
  s.ExpectExit();
}

// The program on a system out of memory for the section its window paints
// through: the window shows black and the box says what the system said. A
// paint while the box is up opens no second box; after it the same failure,
// at every paint and move, is not shown again; a click still ends it.
TEST(Wine, APaintThatFailsIsShownOnceAndNeverInsideItsOwnBox) {
  WineSession s;
  s.server.Move(10, 10);
  s.program = std::make_unique<Program>(s.server, std::vector<std::string>{"wine", NoPaintStrip});
  std::string box;
  EXPECT_TRUE(Eventually([&] { return !(box = s.RunPoke("box")).empty(); }, seconds(60)));
  // The system's own words for ERROR_NOT_ENOUGH_MEMORY, not a guess.
  EXPECT_EQ(box, "text \"Not enough memory.\" icon 1 owner 1\n");
  int code = -1;
  s.RunPoke("window", &code);
  EXPECT_EQ(code, 0) << "no window behind the box";
  s.RunPoke("repaint", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s.RunPoke("boxes"), "1\n") << "a box inside the box";
  s.server.Move(Width / 2, Height / 2);
  EXPECT_TRUE(Eventually([&] { return !s.server.PointerInvisible(); }));

  s.RunPoke("box-ok");

  const TPicture black = s.Black();
  EXPECT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }));
  s.server.Move(300, 300);
  s.server.Move(310, 300);
  s.RunPoke("repaint");
  EXPECT_EQ(s.RunPoke("boxes"), "0\n") << "the same failure shown again";
  EXPECT_EQ(Compare(s.Screen(), black).Count, 0u);
  s.server.Click(1);
  s.ExpectExit();
}

// A close request and the end of the session still end the program while a
// box is up, with 0.
TEST(Wine, CloseRequestsAndTheSessionsEndWhileABoxIsUp) {
  WineSession s;
  for (const char* verb : {"close", "endsession"}) {
    SCOPED_TRACE(verb);
    s.program = std::make_unique<Program>(s.server, std::vector<std::string>{"wine", NoPaintStrip});
    EXPECT_TRUE(Eventually([&] { return !s.RunPoke("box").empty(); }, seconds(60)));
    int code = -1;
    s.RunPoke(verb, &code);
    EXPECT_EQ(code, 0);
    s.ExpectExit();
  }
}

TEST(Wine, CloseRequestsAndTheSessionsEnd) {
  WineSession s;
  // From the task bar, twice: the second finds the images gone and ends
  // nothing twice.
  s.Start();
  s.MoveAndExpectFrame(300, 300);
  int code = -1;
  s.RunPoke("close", &code);
  EXPECT_EQ(code, 0);
  s.ExpectExit();

  // Log-off: the program agrees and ends with 0.
  s.Start();
  s.MoveAndExpectFrame(300, 300);
  s.RunPoke("endsession", &code);
  EXPECT_EQ(code, 0) << "the program objects to the session's end";
  s.ExpectExit();
}

// The start-up show requests: maximised still covers the screen; minimised,
// with or without activation, leaves the desktop showing until the user
// restores the program.
TEST(Wine, StartUpShowRequests) {
  WineSession s;
  // CreateProcess takes a Windows path.
  const std::string path = WindowsPath(Tivona);
  const auto launch = [&](int show) {
    return std::vector<std::string>{"wine", Poke, "launch", std::to_string(show), path};
  };

  s.Start(launch(3));  // SW_SHOWMAXIMIZED
  EXPECT_NE(s.RunPoke("window").find("visible 1 iconic 0 zoomed 1"), std::string::npos);
  s.MoveAndExpectFrame(400, 300);
  s.server.Click(1);
  s.ExpectExit();

  for (const int show : {7, 2}) {  // SW_SHOWMINNOACTIVE, SW_SHOWMINIMIZED
    SCOPED_TRACE(show);
    s.program = std::make_unique<Program>(s.server, launch(show));
    EXPECT_TRUE(Eventually(
        [&] { return s.RunPoke("window").find("iconic 1") != std::string::npos; }, seconds(60)));
    // The desktop shows, but for the minimised window's small caption that
    // Wine's desktop draws where Windows has the task bar.
    EXPECT_LT(Compare(s.Screen(), s.desktop).Count, size_t(Width * Height / 50))
        << "a minimised start covers the desktop";
    s.RunPoke("restore");
    s.ExpectFirstFrame("the restored window shows no frame");
    s.MoveAndExpectFrame(500, 200);
    s.server.Key(XK_Return, true);
    s.server.Key(XK_Return, false);
    s.ExpectExit();
  }
}

// The installer on the prefix of the Wine desktop, as an administrator runs
// it: msiexec ACTION INSTALLER /qn, without a display; its exit code (the
// last byte of Windows Installer's: 1603 is 67). Each run keeps Windows
// Installer's own log beside the prefixes, named on standard error where
// the code is not 0, for a failure that was not expected.
int Msiexec(const std::string& action, const std::string& installer) {
  static int run = 0;
  const std::string log = Prefixes + "/msiexec-" + std::to_string(++run) + ".log";
  Program msiexec({"wine", "msiexec", action, installer, "/qn", "/l*v", "Z:" + log},
                  {"WINEDLLOVERRIDES=winemenubuilder.exe=d"});
  const int code = msiexec.WaitExit(seconds(120)).value_or(-1);
  if (code != 0)
    std::fprintf(stderr, "msiexec %s %s: exit code %d; its log: %s\n", action.c_str(),
                 installer.c_str(), code, log.c_str());
  return code;
}

const std::string DriveC = Prefixes + "/desktop/drive_c";

// Every file and folder on drive C, by its path there. Windows Installer's
// own folder for the packages it keeps is left out: it is there on every
// Windows, and Wine makes it at the first install.
std::set<std::string> DriveCFiles() {
  namespace fs = std::filesystem;
  std::set<std::string> files;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(DriveC, fs::directory_options::skip_permission_denied))
    files.insert(entry.path().lexically_relative(DriveC).string());
  files.erase("windows/Installer");
  return files;
}

// What after has that before has not.
std::vector<std::string> Added(const std::set<std::string>& before,
                               const std::set<std::string>& after) {
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  return added;
}

// Drive C holds the same files now as it did before.
void ExpectSameFiles(const std::set<std::string>& before, const std::set<std::string>& now,
                     const char* after) {
  EXPECT_EQ(Added(before, now), std::vector<std::string>{}) << "added, after " << after;
  EXPECT_EQ(Added(now, before), std::vector<std::string>{}) << "removed, after " << after;
}

// A product in Apps, the system's list of programs to remove: version and
// publisher.
struct Listing {
  std::string Version, Publisher;
  bool operator==(const Listing&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Listing& l) {
  return out << l.Version << " by " << l.Publisher;
}

// The products named Tivona in Apps.
std::vector<Listing> TivonaInApps() {
  // An empty answer is "nothing listed" only from a query that worked: a
  // failed one is asked again (once seen under load), and never read as none.
  std::string out;
  int code = -1;
  for (int attempt = 0; attempt < 3 && code != 0; ++attempt)
    out = Output(
        "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall' /s", &code);
  EXPECT_EQ(code, 0) << "the registry cannot be read";
  std::vector<Listing> listed;
  std::map<std::string, std::string> values;
  const auto product = [&] {
    if (values["DisplayName"] == "Tivona")
      listed.push_back({values["DisplayVersion"], values["Publisher"]});
    values.clear();
  };
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("HKEY_")) product();
    // "    Name    REG_SZ    value"
    std::istringstream fields(line);
    std::string name, type;
    if (fields >> name >> type && type.starts_with("REG_")) {
      std::string value;
      std::getline(fields >> std::ws, value);
      values[name] = value;
    }
  }
  product();
  return listed;
}

// What an install added to drive C: the program, its shortcut, and Windows
// Installer's copies of the package and of the icon that Apps shows.
struct Installed {
  std::string Shortcut;
  bool Program = false, Icon = false;
  std::vector<std::string> Other;
};
Installed WhatWasInstalled(const std::vector<std::string>& added) {
  Installed installed;
  for (const std::string& path : added) {
    if (path == "Program Files/Tivona") continue;
    if (path == "Program Files/Tivona/tivona.exe") installed.Program = true;
    // Where Windows keeps the Start menu of all users; Wine, the user's.
    else if (path.ends_with("/Start Menu/Programs/Tivona.lnk") && installed.Shortcut.empty())
      installed.Shortcut = path;
    else if (path.starts_with("windows/Installer/"))
      installed.Icon |= path.ends_with("/tivona.ico");
    else
      installed.Other.push_back(path);
  }
  return installed;
}

// The installer, as an administrator runs it, silently: it puts tivona.exe in
// Program Files\Tivona and its shortcut in the Start menu and lists Tivona in
// Apps with its icon and publisher; the program runs from the shortcut;
// installing it again changes nothing, and another build of the same version
// is not installed beside it; removing it leaves drive C as it was. The next
// version, later in any of the three parts Windows Installer compares,
// replaces this one and is listed once; this one does not replace the next.
TEST(Wine, TheInstallerInstallsRunsAndRemovesTheProgram) {
  WineSession s;
  const std::set<std::string> before = DriveCFiles();
  ASSERT_EQ(Msiexec("/i", Installer), 0);
  const std::set<std::string> after = DriveCFiles();
  const Installed installed = WhatWasInstalled(Added(before, after));
  EXPECT_TRUE(installed.Program) << "no Program Files\\Tivona\\tivona.exe";
  EXPECT_TRUE(ReadFile(DriveC + "/Program Files/Tivona/tivona.exe") == ReadFile(Tivona))
      << "the installed program is not the one built";
  EXPECT_TRUE(installed.Icon) << "no icon for Apps";
  EXPECT_EQ(installed.Other, std::vector<std::string>{}) << "installed beside the program";
  ASSERT_FALSE(installed.Shortcut.empty()) << "no shortcut in the Start menu";
  EXPECT_EQ(TivonaInApps(), (std::vector<Listing>{{Version, "Tivona developers"}}));

  EXPECT_EQ(Msiexec("/i", Installer), 0) << "installing again";
  ExpectSameFiles(after, DriveCFiles(), "installing again");
  EXPECT_EQ(TivonaInApps().size(), 1u) << "installing again";
  // Another build of the same version: Windows refuses it as the same product
  // installed from another package, Wine installs it over this one.
  Msiexec("/i", RebuiltInstaller);
  EXPECT_EQ(TivonaInApps().size(), 1u) << "another build of the same version installed beside it";
  EXPECT_EQ(WhatWasInstalled(Added(before, DriveCFiles())).Other, std::vector<std::string>{});

  // A frame and a key, from the Start menu's shortcut. Started that way, the
  // program is no process of start's to wait for: its window tells it ended.
  s.server.Move(10, 10);
  std::string shortcut = "C:/" + installed.Shortcut;
  std::replace(shortcut.begin(), shortcut.end(), '/', '\\');
  s.Start({"wine", "start", shortcut});
  s.MoveAndExpectFrame(200, 150);
  s.server.Chord({XK_a});
  EXPECT_TRUE(Eventually([&] { return Compare(s.Screen(), s.desktop).Count == 0; }))
      << "the window stays on the screen";
  int code = 0;
  EXPECT_TRUE(Eventually([&] { return s.RunPoke("window", &code), code == 1; }))
      << "the program's window is still there";

  EXPECT_EQ(Msiexec("/x", Installer), 0);
  ExpectSameFiles(before, DriveCFiles(), "removing it");
  EXPECT_EQ(TivonaInApps(), std::vector<Listing>{});

  for (const char* part : {"patch", "minor", "major"}) {
    SCOPED_TRACE(std::string("the next ") + part + " version");
    ASSERT_EQ(Msiexec("/i", Installer), 0);
    EXPECT_EQ(Msiexec("/i", NextInstaller(part)), 0);
    const std::vector<Listing> next = TivonaInApps();
    ASSERT_EQ(next.size(), 1u) << "the next version installed beside this one";
    EXPECT_NE(next[0].Version, Version) << "the next version did not replace this one";
    EXPECT_TRUE(std::filesystem::exists(DriveC + "/Program Files/Tivona/tivona.exe"))
        << "the program is gone after the upgrade";
    EXPECT_NE(Msiexec("/i", Installer), 0) << "this version replaced the next";
    EXPECT_EQ(TivonaInApps(), next);
    EXPECT_EQ(Msiexec("/x", NextInstaller(part)), 0);
    ExpectSameFiles(before, DriveCFiles(), "removing the next version");
    EXPECT_EQ(TivonaInApps(), std::vector<Listing>{});
  }
}

// Without a Wine desktop, Wine's desktop is the X screen itself: a plain
// source copy from the desktop's device context reads what X shows there, and
// the program's window covers the whole screen. The screen is tall enough
// that the copy takes four strips (of 1 092 rows at this width).
TEST(Wine, OnTheXScreenWithoutAWineDesktop) {
  XServer server(1280, 3400);
  const TPicture desktop = server.PaintDesktop();
  const std::string wineprefix = "WINEPREFIX=" + Prefixes + "/root";
  server.Move(5, 5);
  Program program(server, std::vector<std::string>{"env", wineprefix, "wine", Tivona});
  const auto screen = [&] { return server.Read(server.Root()); };
  const TPicture black = LiteralFrameImage(desktop, -100000, -100000),
                entered = LiteralFrameImage(desktop, 5, 5);
  EXPECT_TRUE(Eventually(
      [&] {
        const TPicture shown = screen();
        return Compare(shown, black).Count == 0 || Compare(shown, entered).Count == 0;
      },
      seconds(60)))
      << "no first frame";
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {0, 0}, {640, 1092}, {1279, 2184}, {300, 3276}, {0, 3399}}) {
    server.Move(x, y);
    const Difference d = AwaitPicture(screen, LiteralFrameImage(desktop, x, y));
    EXPECT_EQ(d.Count, 0u) << "at " << x << "," << y << ": " << d;
  }
  server.Click(1);
  const std::optional<int> status = program.WaitExit(seconds(30));
  EXPECT_EQ(status, std::optional<int>(0));
  server.Run(wineprefix + " wineserver -k; " + wineprefix + " wineserver -w");
}

}  // namespace
