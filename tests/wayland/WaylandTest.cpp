// The program on Wayland, end to end: each test runs its own headless sway
// with a known desktop, starts the program there, drives it with a virtual
// pointer and keyboard, and reads every pixel back with grim.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ColourCount.h"
#include "KeysAndClicks.h"
#include "KnownDesktop.h"
#include "LiteralCompose.h"
#include "Privacy.h"
#include "Texts.h"
#include "WaylandSession.h"

namespace {

using std::chrono::seconds;

bool Turned(const std::string& transform) {
  return transform.find("90") != std::string::npos || transform.find("270") != std::string::npos;
}

struct WaylandSession {
  Compositor compositor;
  double scale;
  TPicture desktop;  // as the user sees it
  std::unique_ptr<Program> program;
  std::unique_ptr<Hands> hands;

  // One output of a width x height mode at scale, turned or flipped by
  // transform.
  WaylandSession(int width, int height, double scale = 1, const std::string& transform = "normal")
      : compositor(width, height, scale, transform),
        scale(scale),
        desktop(Turned(transform) ? KnownDesktop(height, width) : KnownDesktop(width, height)) {
    if (scale == int(scale)) {
      EXPECT_TRUE(compositor.ShowDesktop(desktop)) << "the desktop does not show";
    } else {  // the background is resampled: the desktop is what shows
      desktop = compositor.ShowResampledDesktop(desktop);
      EXPECT_GT(desktop.Width(), 0) << "the desktop does not show";
    }
  }

  TPicture Screen() const { return compositor.Read(); }
  TPicture Frame(int x, int y) const { return LiteralFrameImage(desktop, x, y); }
  TPicture Black() const { return Frame(-100000, -100000); }

  // Starts the program and waits for its first frame, black; then the hands
  // come (a pointer before it would be in the copy: sway paints the pointer
  // into the picture of an output without a cursor plane).
  void Start(const std::string& path = TIVONA_PATH) { Start(path, compositor.Settings()); }
  void Start(const std::string& path, const std::vector<std::string>& settings) {
    program = std::make_unique<Program>(std::vector<std::string>{path}, settings);
    const Difference d = AwaitPicture([&] { return Screen(); }, Black());
    ASSERT_EQ(d.Count, 0u) << "no black first frame: " << d;
    hands = std::make_unique<Hands>(compositor);
  }

  // The pointer to (x, y) in the output's physical pixels: in logical units
  // at a whole scale, to the pixel's centre at a fractional one.
  bool MoveTo(int x, int y) {
    if (scale == int(scale)) return hands->Move(x / int(scale), y / int(scale));
    return hands->Move(2 * x + 1, 2 * y + 1, 2 * desktop.Width(), 2 * desktop.Height());
  }

  void MoveAndExpectFrame(int x, int y) {
    ASSERT_TRUE(MoveTo(x, y));
    const Difference d = AwaitPicture([&] { return Screen(); }, Frame(x, y));
    EXPECT_EQ(d.Count, 0u) << "at " << x << "," << y << ": " << d;
  }

  // The program has taken everything so far and still runs: it follows one
  // more move.
  void ExpectStillRunning() {
    MoveAndExpectFrame(++probe_ % 2 ? 200 : 201, 150);
    EXPECT_TRUE(program->Running());
  }

  // The program ends with code, and the desktop shows again (but for the
  // pointer, which sway now paints into the picture).
  void ExpectExit(int code = 0) {
    const std::optional<int> status = program->WaitExit(seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, code);
    EXPECT_TRUE(Eventually([&] { return Compare(Screen(), desktop).Count < 1500; }))
        << "the window stays on the screen";
  }

  int probe_ = 0;
};

TEST(Wayland, CoversTheOutputWithExactFrames) {
  constexpr int W = 640, H = 480;
  WaylandSession s(W, H);
  ASSERT_NO_FATAL_FAILURE(s.Start());
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                             {W - 1, H - 1},
                                                             {W - 1, 0},
                                                             {0, H - 1},
                                                             {W / 2, H / 2},
                                                             {W / 2 + 1, H / 2},
                                                             {249, 240},
                                                             {250, 240},
                                                             {251, 240},
                                                             {W - 250, 100},
                                                             {W - 251, 100},
                                                             {320, 249},
                                                             {320, H - 250},
                                                             {1, 1}})
    s.MoveAndExpectFrame(x, y);
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

// The key and click table on Wayland: a compositor of its own for each case
// (a later start's copy would show the pointer of the first), the layout set
// on the virtual keyboard, and a move that proves the program has it.
class WaylandInput : public TInputSession {
 public:
  void Start(const std::string& layout) override {
    s_ = std::make_unique<WaylandSession>(320, 240);
    ASSERT_NO_FATAL_FAILURE(s_->Start());
    ASSERT_TRUE(s_->hands->Layout(layout));
    s_->MoveAndExpectFrame(100, 100);
  }
  void Press(const std::vector<std::string>& keys) override {
    ASSERT_TRUE(s_->hands->Chord(keys)) << "the helper cannot type that";
  }
  void Click(TButton button) override {
    ASSERT_TRUE(s_->hands->Click(button == TButton::Left     ? BTN_LEFT
                                 : button == TButton::Middle ? BTN_MIDDLE
                                                             : BTN_RIGHT));
  }
  void ExpectStillRunning() override { s_->ExpectStillRunning(); }
  void ExpectExit() override { s_->ExpectExit(); }

 private:
  std::unique_ptr<WaylandSession> s_;
};

TEST(Wayland, KeysAndClicksOnAnUsLayout) {
  WaylandInput s;
  RunInputCases(Wayland, "us", s);
}

TEST(Wayland, KeysOnAGermanLayout) {
  WaylandInput s;
  RunInputCases(Wayland, "de", s);
}

TEST(Wayland, KeysOnARussianLayout) {
  WaylandInput s;
  RunInputCases(Wayland, "ru", s);
}

// A release whose press came before the window is no click.
TEST(Wayland, AReleaseWhosePressCameBeforeTheWindowIsNoClick) {
  WaylandSession s(320, 240);
  {
    Hands early(s.compositor);
    early.Move(30, 30);
    early.Button(BTN_LEFT, true);
    s.program =
        std::make_unique<Program>(std::vector<std::string>{TIVONA_PATH}, s.compositor.Settings());
    // The copy shows the pointer here: wait for any first frame.
    ASSERT_TRUE(Eventually([&] { return Compare(s.Screen(), s.desktop).Count > 320 * 200; }));
    early.Button(BTN_LEFT, false);
    early.Move(31, 30);
  }
  EXPECT_TRUE(s.program->Running());
  s.hands = std::make_unique<Hands>(s.compositor);
  // The click once the window follows the new hands (sway may still be
  // taking them in, and a leave between press and release is no click);
  // the copy holds the arrow where the first hands left the pointer.
  ASSERT_TRUE(s.hands->Move(40, 40));
  ASSERT_TRUE(Eventually([&] { return Compare(s.Screen(), s.Frame(40, 40)).Count < 1000; }))
      << "the window does not follow the new hands";
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

TEST(Wayland, ACloseRequestOrTheSessionsEndEndsIt) {
  {
    WaylandSession s(320, 240);
    ASSERT_NO_FATAL_FAILURE(s.Start());
    s.MoveAndExpectFrame(100, 100);
    EXPECT_TRUE(s.compositor.Msg("kill"));  // closes the focused window: ours
    s.ExpectExit();
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    WaylandSession s(320, 240);
    ASSERT_NO_FATAL_FAILURE(s.Start());
    s.MoveAndExpectFrame(100, 100);
    kill(s.program->Pid(), signal);
    s.ExpectExit();
  }
}

// The program at path on a 640 x 480 output at scale: exact frames at even
// and odd physical pixels, corners and the spot's reach, then a click ends it.
void ExpectExactFramesAtScale(int scale, const std::string& path) {
  WaylandSession s(640, 480, scale);
  ASSERT_NO_FATAL_FAILURE(s.Start(path));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {0, 0}, {638, 478}, {320, 240}, {250, 240}, {252, 2}, {390, 250}})
    s.MoveAndExpectFrame(x, y);
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

// Where the compositor cannot show the frame as layers, whole frames in
// full-screen buffers are as exact, at scale 1 and 2.
TEST(Wayland, WholeFramesAreExactToo) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    ExpectExactFramesAtScale(scale, WHOLE_FRAMES_PATH);
  }
}

// At output scale 2 the window's pixels are the output's physical pixels:
// the spot is 250 of them, exact, wherever the pointer is.
TEST(Wayland, AtScaleTwoEveryPhysicalPixelIsExact) { ExpectExactFramesAtScale(2, TIVONA_PATH); }

// On a turned or flipped output the copy shows the desktop the way the user
// sees it, every pixel exact, at the corners and in every quarter.
TEST(Wayland, OnATurnedOrFlippedOutputEveryPixelIsExact) {
  for (const char* transform : {"90", "180", "270", "flipped", "flipped-90"}) {
    SCOPED_TRACE(transform);
    WaylandSession s(480, 360, 1, transform);
    s.Start();
    if (!s.hands) continue;  // no first frame: the next transform
    const int w = s.desktop.Width(), h = s.desktop.Height();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                               {w - 1, 0},
                                                               {0, h - 1},
                                                               {w - 1, h - 1},
                                                               {w / 4, h / 4},
                                                               {3 * w / 4, h / 4},
                                                               {w / 4, 3 * h / 4},
                                                               {3 * w / 4, 3 * h / 4}})
      s.MoveAndExpectFrame(x, y);
    s.hands->Click(BTN_LEFT);
    s.ExpectExit();
  }
}

// At a fractional scale the window's buffers are in the output's physical
// pixels, shown at its logical size: every pixel exact at the corners and in
// every quarter (so the spot is centred under the pointer, of its size, with
// nothing of the last one left), the pointer hidden (sway would paint it
// into the picture).
TEST(Wayland, AtAFractionalScaleEveryPhysicalPixelIsExact) {
  for (double scale : {1.25, 1.5}) {
    SCOPED_TRACE(scale);
    WaylandSession s(960, 540, scale);
    ASSERT_NO_FATAL_FAILURE(s.Start());
    const int w = s.desktop.Width(), h = s.desktop.Height();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                               {w - 1, 0},
                                                               {0, h - 1},
                                                               {w - 1, h - 1},
                                                               {w / 4, h / 4},
                                                               {3 * w / 4 + 1, h / 4},
                                                               {w / 4 + 2, 3 * h / 4 + 1},
                                                               {3 * w / 4, 3 * h / 4 + 2},
                                                               {w / 2, h / 2}})
      s.MoveAndExpectFrame(x, y);
    s.hands->Click(BTN_LEFT);
    s.ExpectExit();
  }
}

// The output changed while the program runs: the copy no longer is the
// screen, so the program ends at once with a word on standard error (and
// exit code 0, as when the session ends); the same settings sent again
// change nothing and it runs on.
TEST(Wayland, AChangedOutputEndsItWithAWord) {
  struct Case {
    const char* change;
    bool ends;
  };
  for (const Case& c :
       {Case{"mode 800x600", true}, Case{"scale 2", true}, Case{"transform 90", true},
        Case{"scale 1.5", true}, Case{"scale 1 transform normal", false}}) {
    SCOPED_TRACE(c.change);
    WaylandSession s(640, 480);
    const std::string errors = s.compositor.Folder() + "/tivona.err";  // its standard error
    s.program = std::make_unique<Program>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", TIVONA_PATH, errors},
        s.compositor.Settings());
    const TPicture black = s.Black();
    ASSERT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }));
    s.hands = std::make_unique<Hands>(s.compositor);
    s.MoveAndExpectFrame(300, 200);
    ASSERT_TRUE(s.compositor.Msg("'output HEADLESS-1 " + std::string(c.change) + "'"));
    if (!c.ends) {
      s.ExpectStillRunning();
      s.hands->Click(BTN_LEFT);
      s.ExpectExit();
      continue;
    }
    const std::optional<int> status = s.program->WaitExit(seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0);
    const std::string said = ReadFile(errors);
    EXPECT_NE(said.find(Texts::ScreenChanged), std::string::npos) << said;
  }
}

// A compositor that will not have the window full screen (a rule makes it
// floating, 600 x 400 at (200, 150)): the spot is still centred under the
// pointer, of its size, with nothing of the last one left and the pointer
// hidden. The desktop is white, so that the picture in the window depends on
// where the spot is and not on which part of the copy the window shows (the
// program cannot know where the compositor put its window: xdg-shell never
// says).
TEST(Wayland, InAWindowPlacedOtherwiseTheSpotIsUnderThePointer) {
  constexpr int W = 1200, H = 900;
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    WaylandSession s(W, H, scale);
    const auto whole_white = [&] {
      TPicture image;
      image.SetSize(W, H);
      for (int y = 0; y < H; ++y) std::memset(image.ReplacePixels(y, 0, W), 0xFF, size_t(W) * 3);
      return image;
    };
    const TPicture white = whole_white();
    // Not swaybg's solid colour, which a compositor may draw other than flat
    // at a fractional scale (sway 1.10 does), but a white picture three times
    // the output's size: swaybg shows it centred, larger than the output at
    // whatever scale it draws it, so that no edge of it is resampled into
    // the output.
    TPicture picture;
    picture.SetSize(3 * W, 3 * H);
    for (int y = 0; y < 3 * H; ++y)
      std::memset(picture.ReplacePixels(y, 0, 3 * W), 0xFF, size_t(9) * W);
    ASSERT_TRUE(s.compositor.ShowBackground(picture, "HEADLESS-1"));
    ASSERT_TRUE(Eventually([&] { return Compare(s.Screen(), white).Count == 0; }))
        << "the desktop does not show white";
    for (const char* rule :
         {"fullscreen disable", "floating enable", "resize set 600 400", "move position 200 150"})
      ASSERT_TRUE(s.compositor.Msg("'for_window [app_id=\"org.tivona.Tivona\"] " +
                                   std::string(rule) + "'"));
    const auto px = [&](int logical) { return int(logical * scale); };
    const TRect window{px(200), px(150), px(800), px(550)};  // in physical pixels
    // What the output shows with the spot at (x, y): the frame inside the
    // window, the desktop around it.
    const auto expected = [&](int x, int y) {
      TPicture image = whole_white();
      const TPicture frame = LiteralFrameImage(white, x, y);
      for (int row = window.Top; row < window.Bottom; ++row)
        std::memcpy(image.ReplacePixels(row, window.Left, window.Right),
                    frame.ScanLine(row) + 3 * window.Left, size_t(window.Width()) * 3);
      return image;
    };
    s.program =
        std::make_unique<Program>(std::vector<std::string>{TIVONA_PATH}, s.compositor.Settings());
    const Difference d = AwaitPicture([&] { return s.Screen(); }, expected(-100000, -100000));
    ASSERT_EQ(d.Count, 0u) << "no black window at (200, 150): " << d;
    s.hands = std::make_unique<Hands>(s.compositor);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {window.Left + 3, window.Top + 3},
             {window.Right - 3, window.Bottom - 3},
             {(window.Left + window.Right) / 2, (window.Top + window.Bottom) / 2},
             {window.Left + window.Width() / 4, window.Top + 3 * window.Height() / 4},
             {window.Right - 3, window.Top + 3}}) {
      ASSERT_TRUE(s.MoveTo(x, y));
      const Difference at = AwaitPicture([&] { return s.Screen(); }, expected(x, y));
      EXPECT_EQ(at.Count, 0u) << "at " << x << "," << y << ": " << at;
    }
    s.hands->Click(BTN_LEFT);
    const std::optional<int> status = s.program->WaitExit(seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running";
  }
}

// Two outputs, the first the compositor lists to the right of the other: it
// is the one copied and covered; the other shows its desktop throughout.
TEST(Wayland, WithTwoOutputsTheFirstListedIsCopiedAndCovered) {
  WaylandSession s(400, 300);
  ASSERT_TRUE(s.compositor.Msg("create_output"));
  ASSERT_TRUE(s.compositor.Msg("'output HEADLESS-2 mode 320x240 position 0 0'"));
  ASSERT_TRUE(s.compositor.Msg("'output HEADLESS-1 position 320 0'"));
  s.compositor.SetLayoutSize(720, 300);
  const TPicture other = KnownDesktop(320, 240, 7);
  ASSERT_TRUE(s.compositor.ShowDesktop(other, "HEADLESS-2"));
  ASSERT_TRUE(s.compositor.ShowDesktop(s.desktop, "HEADLESS-1"));
  ASSERT_NO_FATAL_FAILURE(s.Start());
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {399, 299}, {200, 150}}) {
    ASSERT_TRUE(s.hands->Move(320 + x, y));
    const Difference d = AwaitPicture([&] { return s.Screen(); }, s.Frame(x, y));
    EXPECT_EQ(d.Count, 0u) << "at " << x << "," << y << ": " << d;
  }
  EXPECT_EQ(Compare(s.compositor.Read("HEADLESS-2"), other).Count, 0u);
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

// A flood of moves, 400 a millisecond (far beyond any mouse, yet within what
// a client can read before the compositor gives up on it): the frame for the
// last one shows promptly (the program draws the latest position at each
// frame, never a backlog), and memory stays where it was.
TEST(Wayland, AFloodOfMovesEndsWithTheLastFrameAndFlatMemory) {
  WaylandSession s(640, 480);
  ASSERT_NO_FATAL_FAILURE(s.Start());
  s.MoveAndExpectFrame(320, 240);
  [[maybe_unused]] const long before = PeakResidentKb(s.program->Pid());
  ASSERT_TRUE(s.hands->Flood(100000, 400));
  s.MoveAndExpectFrame(101, 99);  // within the harness's usual deadline
  [[maybe_unused]] const long after = PeakResidentKb(s.program->Pid());
#ifndef __SANITIZE_ADDRESS__  // the sanitizer holds freed memory back for a while
  EXPECT_LT(after - before, 2048) << "peak memory grew from " << before << " to " << after << " kB";
#endif
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

// A compositor that gives no copy: the error box shows on the Wayland
// desktop itself and is answered from the keyboard; then the window shows,
// black, moves compose nothing and a click still ends the program.
TEST(Wayland, ACopyThatFailsIsReportedInABoxOnTheDesktop) {
  constexpr uint32_t BoxFace = 0xF0F0F0;
  WaylandSession s(640, 480);
  // The keyboard first, so that the box has it when it shows (no copy is
  // taken, so the pointer may be there too).
  s.hands = std::make_unique<Hands>(s.compositor);
  s.program =
      std::make_unique<Program>(std::vector<std::string>{NO_COPY_PATH}, s.compositor.Settings());
  ASSERT_TRUE(Eventually([&] { return CountColour(s.Screen(), BoxFace) > 280 * 60; })) << "no box";
  s.hands->Chord({"Return"});
  const TPicture black = s.Black();
  EXPECT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }))
      << "the window does not show black after the box";
  s.hands->Move(300, 200);
  s.hands->Move(310, 200);
  EXPECT_EQ(Compare(s.Screen(), black).Count, 0u) << "a move composed from nothing";
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

// The box is answered as a dialog is: by the keys of its default button and
// of its cancel, by their symbols (Enter on either block, whatever a dead key
// before it was waiting for), and by a click on OK. Then the window shows.
TEST(Wayland, TheBoxIsAnsweredByEnterEscSpaceOrAClickOnOk) {
  constexpr uint32_t BoxFace = 0xF0F0F0, Focus = 0x0078D7;
  struct Case {
    const char* name;
    const char* layout;
    std::vector<std::vector<std::string>> chords;  // none: a click on OK
  };
  for (const Case& c :
       {Case{"Return", "us", {{"Return"}}}, Case{"Enter on the keypad", "us", {{"KP_Enter"}}},
        Case{"Esc", "us", {{"Escape"}}}, Case{"Space", "us", {{"space"}}},
        Case{"Return after a dead key", "de", {{"dead_circumflex"}, {"Return"}}},
        Case{"Esc after a dead key", "de", {{"dead_circumflex"}, {"Escape"}}},
        Case{"a click on OK", "us", {}}}) {
    SCOPED_TRACE(c.name);
    WaylandSession s(640, 480);
    s.hands = std::make_unique<Hands>(s.compositor);
    ASSERT_TRUE(s.hands->Layout(c.layout));
    s.program =
        std::make_unique<Program>(std::vector<std::string>{NO_COPY_PATH}, s.compositor.Settings());
    TPicture screen;
    ASSERT_TRUE(Eventually([&] {
      screen = s.Screen();
      return CountColour(screen, BoxFace) > 280 * 60 && CountColour(screen, Focus) > 0;
    })) << "no box";
    for (const auto& chord : c.chords) ASSERT_TRUE(s.hands->Chord(chord));
    if (c.chords.empty()) {
      const TRect ok = Bounds(screen, Focus);
      ASSERT_TRUE(s.hands->Move((ok.Left + ok.Right) / 2, (ok.Top + ok.Bottom) / 2));
      ASSERT_TRUE(s.hands->Click(BTN_LEFT));
    }
    const TPicture black = s.Black();
    EXPECT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }))
        << "the box is still up";
    s.hands->Click(BTN_LEFT);
    s.ExpectExit();
  }
}

// On an output too small for it the box shrinks to fit, draws nothing
// outside itself, and is answered as anywhere.
TEST(Wayland, TheBoxFitsAnOutputTooSmallForIt) {
  constexpr uint32_t BoxFace = 0xF0F0F0, Focus = 0x0078D7;
  struct Case {
    int width, height, scale;
  };
  for (const Case& c : {Case{30, 20, 1}, Case{60, 40, 2}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at scale " +
                 std::to_string(c.scale));
    WaylandSession s(c.width, c.height, c.scale);
    // Else sway would make the box's window 75 x 50 at least, and show it
    // cut off.
    ASSERT_TRUE(s.compositor.Msg("floating_minimum_size 1 x 1"));
    s.hands = std::make_unique<Hands>(s.compositor);
    s.program =
        std::make_unique<Program>(std::vector<std::string>{NO_COPY_PATH}, s.compositor.Settings());
    ASSERT_TRUE(Eventually([&] {
      const TPicture screen = s.Screen();
      return CountColour(screen, BoxFace) > 0 && CountColour(screen, Focus) > 0;
    })) << "no box";
    s.hands->Chord({"Return"});
    const TPicture black = s.Black();
    EXPECT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }))
        << "the window does not show black after the box";
    s.hands->Click(BTN_LEFT);
    s.ExpectExit();
  }
}

// Where only the desktop portal copies the screen: the copy is exact, and the
// file the portal wrote it to is gone before the window shows.
TEST(Wayland, ThroughTheDesktopPortalTheCopyIsExactAndItsFileIsGone) {
  const std::string file = "/tmp/out.png";  // where the wlroots portal writes
  unlink(file.c_str());
  WaylandSession s(640, 480);
  DesktopPortal portal(s.compositor);
  std::vector<std::string> settings = s.compositor.Settings();
  for (const auto& setting : portal.Settings()) settings.push_back(setting);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(watch, "/tmp", IN_CLOSE_WRITE | IN_DELETE);
  s.program = std::make_unique<Program>(std::vector<std::string>{PORTAL_PATH}, settings);
  const TPicture black = s.Black();
  ASSERT_TRUE(Eventually([&] { return Compare(s.Screen(), black).Count == 0; }, seconds(30)))
      << "no black first frame";
  EXPECT_NE(access(file.c_str(), F_OK), 0) << "the copy is still on disk";
  bool written = false, deleted = false;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (char* p = events; p < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if (e->len && std::string(e->name) == "out.png") {
        written = written || (e->mask & IN_CLOSE_WRITE);
        deleted = deleted || (e->mask & IN_DELETE);
      }
      p += sizeof(inotify_event) + e->len;
    }
  close(watch);
  EXPECT_TRUE(written && deleted) << "the portal did not give the copy through its file";
  s.hands = std::make_unique<Hands>(s.compositor);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {639, 479}, {320, 240}})
    s.MoveAndExpectFrame(x, y);
  s.hands->Click(BTN_LEFT);
  s.ExpectExit();
}

// The copy may show passwords: no other user may read memory that holds it,
// shared with the compositor or not.
TEST(Wayland, NoOtherUserCanReachTheScreenCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  WaylandSession s(640, 480);
  ASSERT_NO_FATAL_FAILURE(s.Start());
  s.MoveAndExpectFrame(320, 240);
  const TReach reach = ReachAsNobody(s.program->Pid());
  EXPECT_EQ(reach.opened, 0) << reach.segments << " segments, " << reach.paths << " paths";
  s.hands->Chord({"Escape"});
  s.ExpectExit();
}

// Started as an X11 program is, in a Wayland session whose socket is not
// wayland-0 (sway takes wayland-1; WAYLAND_DISPLAY not set; DISPLAY naming an X server whose
// desktop reads black, as Xwayland's does), or with no display named at all:
// the program finds the compositor and shows the copy on Wayland.
TEST(Wayland, AStartWithoutWaylandDisplayFindsTheSessionsCompositor) {
  XServer xwayland(640, 480, 24, {"-br"});
  for (const bool x11_program : {true, false}) {
    SCOPED_TRACE(x11_program ? "an X11 program's start" : "no display named");
    WaylandSession s(320, 240);
    std::vector<std::string> settings;
    ASSERT_EQ(s.compositor.Settings()[1], "WAYLAND_DISPLAY=wayland-1");
    for (const std::string& setting : s.compositor.Settings())
      if (setting.rfind("WAYLAND_DISPLAY=", 0) != 0) settings.push_back(setting);
    if (x11_program) {
      settings.push_back("XDG_SESSION_TYPE=wayland");
      settings.push_back("DISPLAY=" + xwayland.Name());
    }
    ASSERT_NO_FATAL_FAILURE(s.Start(TIVONA_PATH, settings));
    s.MoveAndExpectFrame(100, 100);
    ASSERT_TRUE(s.hands->Click(BTN_LEFT));
    s.ExpectExit();
  }
}

// The compositor gone: the program ends with 1, without a crash.
TEST(Wayland, LosingTheCompositorEndsItWithAFailureCode) {
  WaylandSession s(320, 240);
  ASSERT_NO_FATAL_FAILURE(s.Start());
  s.MoveAndExpectFrame(100, 100);
  s.compositor.Kill();
  const std::optional<int> status = s.program->WaitExit(seconds(10));
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(s.program->Signal(), 0);
}

// Whether pid runs the program at path and has a handler for signal: the
// program set up its watch of the session's end (the shell that starts it
// has handlers of its own).
bool Catches(pid_t pid, const std::string& path, int signal) {
  const std::string proc = "/proc/" + std::to_string(pid);
  char exe[4096] = {};
  if (readlink((proc + "/exe").c_str(), exe, sizeof exe - 1) <= 0) return false;
  char wanted[4096] = {};
  if (!realpath(path.c_str(), wanted) || std::string(exe) != wanted) return false;
  std::ifstream status(proc + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1;
  return false;
}

// The program with its standard error in a file.
std::unique_ptr<Program> StartWithErrors(const std::string& path,
                                         const std::vector<std::string>& settings,
                                         const std::string& errors) {
  return std::make_unique<Program>(
      std::vector<std::string>{"sh", "-c", "exec \"$0\" 2>\"$1\"", path, errors}, settings);
}

// A display that never answers, in each of its kinds: a socket that takes
// connections into its queue, one whose queue is full, a stopped sway.
struct Unanswering {
  const char* name;
  std::unique_ptr<SilentDisplay> socket;
  std::unique_ptr<Compositor> sway;
  std::vector<std::string> Settings() const {
    return socket ? socket->Settings() : sway->Settings();
  }
};

std::vector<std::function<Unanswering()>> UnansweringDisplays() {
  return {[] {
            return Unanswering{"a socket that takes no connection",
                               std::make_unique<SilentDisplay>(false), nullptr};
          },
          [] {
            return Unanswering{"a socket whose queue is full",
                               std::make_unique<SilentDisplay>(true), nullptr};
          },
          [] {
            auto sway = std::make_unique<Compositor>(320, 240);
            sway->Stop();
            return Unanswering{"a stopped sway", nullptr, std::move(sway)};
          }};
}

// SIGTERM, SIGINT and SIGHUP end the program at once, and quietly, while it
// waits for a display that does not answer: at its first connection and at
// the round trips after it.
TEST(Wayland, TheSessionsEndEndsItWhileTheDisplayDoesNotAnswer) {
  for (const auto& make : UnansweringDisplays())
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      const Unanswering display = make();
      SCOPED_TRACE(std::string(display.name) + ", signal " + std::to_string(signal));
      const std::string errors = std::string("/tmp/tivona-errors-") + std::to_string(getpid());
      auto program = StartWithErrors(TIVONA_PATH, display.Settings(), errors);
      ASSERT_TRUE(Eventually([&] { return Catches(program->Pid(), TIVONA_PATH, signal); }))
          << "the program does not watch for the session's end";
      kill(program->Pid(), signal);
      // Well within the time the program gives a display to answer.
      const std::optional<int> status = program->WaitExit(seconds(3));
      ASSERT_TRUE(status.has_value()) << "still running";
      EXPECT_EQ(*status, 0);
      EXPECT_EQ(ReadFile(errors), "");
      unlink(errors.c_str());
    }
}

// Left alone, the program gives up on a display that does not answer: a
// word on standard error, exit code 1.
TEST(Wayland, ADisplayThatDoesNotAnswerEndsItWithAWord) {
  for (const auto& make : UnansweringDisplays()) {
    const Unanswering display = make();
    SCOPED_TRACE(display.name);
    const std::string errors = std::string("/tmp/tivona-errors-") + std::to_string(getpid());
    auto program = StartWithErrors(TIVONA_PATH, display.Settings(), errors);
    const std::optional<int> status = program->WaitExit(seconds(20));
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(ReadFile(errors), "tivona: The Wayland display does not answer\n");
    unlink(errors.c_str());
  }
}

// Whether process pid has a memory file named name (memfd_create's) mapped.
bool MapsMemoryFile(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/memfd:" + name + " ") != std::string::npos) return true;
  return false;
}

// The compositor stopped (hung) or killed while the program copies the
// screen (it has just made the memory the copy goes to; a 4K output takes
// sway's software renderer tens of milliseconds to copy) or places its
// window right after: the program ends with exit code 1 within the time a
// compositor has to answer, saying on standard error what happened, and
// nothing else first.
TEST(Wayland, ACompositorStoppedOrGoneDuringTheStartEndsItWithTheTrueWord) {
  struct Case {
    const char* name;
    void (Compositor::*end)();
    std::chrono::milliseconds within;
    std::string word;
  };
  for (const Case& c : {
           Case{"stopped", &Compositor::Stop, seconds(6),
                std::string("tivona: ") + Texts::WaylandNoAnswer + "\n"},
           Case{"killed", &Compositor::Kill, seconds(3),
                std::string("tivona: ") + Texts::WaylandGone + "\n"},
       }) {
    SCOPED_TRACE(c.name);
    Compositor sway(3840, 2160);
    const std::string errors = std::string("/tmp/tivona-errors-") + std::to_string(getpid());
    auto program = StartWithErrors(TIVONA_PATH, sway.Settings(), errors);
    ASSERT_TRUE(Eventually([&] { return MapsMemoryFile(program->Pid(), "tivona"); }))
        << "the program made no memory for the copy";
    (sway.*c.end)();
    const std::optional<int> status = program->WaitExit(c.within);
    EXPECT_EQ(status, std::optional<int>(1)) << "still running, or another exit code";
    EXPECT_EQ(ReadFile(errors), c.word);
    unlink(errors.c_str());
  }
}

// Memory that cannot be had while the program starts, at each limit of its
// address space from one just large enough to load it to one it runs in, with
// a keyboard on the seat (the box's keymap and the input method take memory
// too): never a crash. It ends with exit code 1 and a word on standard
// error, or shows the box, or runs; a click or Enter then ends it.
TEST(Wayland, MemoryThatCannotBeHadAtTheStartIsNeverACrash) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer reserves its memory beforehand";
#endif
  constexpr uint32_t BoxFace = 0xF0F0F0;
  WaylandSession s(640, 480);
  s.hands = std::make_unique<Hands>(s.compositor);  // the keyboard on the seat
  ASSERT_TRUE(s.hands->Move(100, 100));
  const std::string errors = std::string("/tmp/tivona-errors-") + std::to_string(getpid());
  const TPicture black = s.Black(), spot = s.Frame(100, 100);
  // Fontconfig that cannot map its caches takes them for stale, scans the
  // fonts anew, finds none with so little memory and writes that down: into
  // the system's cache where it may (the tests run as root), leaving every
  // later program without fonts. Here it writes into a cache of the test's
  // own, which fontconfig takes before the system's.
  const std::string fonts = std::string("/tmp/tivona-fonts-") + std::to_string(getpid());
  std::filesystem::create_directories(fonts + "/cache");
  struct TRemoved {
    std::string folder;
    ~TRemoved() { std::filesystem::remove_all(folder); }
  } removed{fonts};
  std::ofstream(fonts + "/fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      << "<fontconfig>\n  <cachedir>" << fonts << "/cache</cachedir>\n"
      << "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n";
  std::vector<std::string> settings = s.compositor.Settings();
  settings.push_back("FONTCONFIG_FILE=" + fonts + "/fonts.conf");
  // Below 16 MiB the dynamic loader cannot map the libraries, and says so.
  for (int mib : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 32, 40}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    Program program(
        {"sh", "-c", "exec prlimit --as=" + std::to_string(mib << 20) + " \"$0\" 2>\"$1\"",
         TIVONA_PATH, errors},
        settings);
    enum { Ended, Box, Runs } what = Ended;
    ASSERT_TRUE(Eventually(
        [&] {
          if (!program.Running()) return what = Ended, true;
          const TPicture screen = s.Screen();
          if (CountColour(screen, BoxFace) > 200 * 40) return what = Box, true;
          // The window, black, or with the spot about the pointer (where
          // sway puts it to a fraction of a pixel).
          const bool runs = Compare(screen, black).Count == 0 || Compare(screen, spot).Count < 1000;
          return runs && (what = Runs, true);
        },
        seconds(20)))
        << "neither an end, nor a box, nor the window";
    if (what == Box) {
      EXPECT_TRUE(s.hands->Chord({"Return"}));
      EXPECT_TRUE(Eventually([&] { return CountColour(s.Screen(), BoxFace) == 0; }));
    }
    if (what != Ended) {
      s.hands->Click(BTN_LEFT);
      s.hands->Chord({"Return"});
    }
    const std::optional<int> status = program.WaitExit(seconds(10));
    EXPECT_EQ(program.Signal(), 0) << "a crash";
    ASSERT_TRUE(status.has_value()) << "still running";
    const std::string words = ReadFile(errors);
    if (what == Ended) {
      EXPECT_EQ(*status, 1);
      EXPECT_TRUE(words.rfind("tivona: ", 0) == 0 || words.rfind("Tivona: ", 0) == 0) << words;
    }
    // One line a failure, nothing from a library.
    EXPECT_EQ(std::count(words.begin(), words.end(), '\n'), what == Runs ? 0 : 1) << words;
    unlink(errors.c_str());
  }
}

// While the desktop portal has not answered (a person may be asked), the
// session's end ends the program at once, and quietly.
TEST(Wayland, TheSessionsEndEndsItWhileThePortalIsAsked) {
  WaylandSession s(320, 240);
  SilentPortal portal(s.compositor);
  std::vector<std::string> settings = s.compositor.Settings();
  for (const auto& setting : portal.Settings()) settings.push_back(setting);
  const std::string errors = std::string("/tmp/tivona-errors-") + std::to_string(getpid());
  auto program = StartWithErrors(PORTAL_PATH, settings, errors);
  ASSERT_TRUE(portal.Asked()) << "the program did not ask the portal";
  kill(program->Pid(), SIGTERM);
  const std::optional<int> status = program->WaitExit(seconds(3));
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(ReadFile(errors), "");
  unlink(errors.c_str());
}

}  // namespace
