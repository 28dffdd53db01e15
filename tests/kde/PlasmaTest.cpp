// The program on KDE Plasma, end to end: each test runs its own headless
// KWin with a known desktop picture, starts the program there, drives it
// with KWin's fake input, and reads every pixel back through KWin's
// screenshot interface (which leaves the pointer out). Where KWin composites
// without OpenGL it has no screenshots to give: the tests skip, and
// PlasmaWithoutOpenGLTest.cpp checks what the program says there.
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ColourCount.h"
#include "KWinSession.h"
#include "KeysAndClicks.h"
#include "LiteralCompose.h"
#include "NoisePicture.h"
#include "XSession.h"

namespace {

using std::chrono::seconds;

// The deadlines are generous: KWin renders in software on a shared machine.
constexpr auto Slow = seconds(30);

// A smooth picture whose PNG is a few kilobytes: Plasma 5.27's portal cannot
// pass KWin a large one (its pipe is non-blocking, KWin's write fails), and
// answers "no" when that happens.
TPicture Smooth(int width, int height) {
  TPicture image;
  image.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.ReplacePixels(y, 0, width);
    for (int x = 0; x < width; ++x)
      row[3 * x] = uint8_t(x), row[3 * x + 1] = uint8_t(y),
              row[3 * x + 2] = uint8_t(x / 256 + 4 * (y / 256) + 64);
  }
  return image;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::unique_ptr<Program> StartTivona(const KWin& kwin) {
  return std::make_unique<Program>(std::vector<std::string>{TivonaUnderTest()}, kwin.Settings());
}

// The output shows expected, in every pixel, within the deadline.
void ExpectShows(const KWin& kwin, const std::string& output, const TPicture& expected,
                 const std::string& what) {
  const Difference d = AwaitPicture([&] { return kwin.Read(output); }, expected, Slow);
  EXPECT_EQ(d.Count, 0u) << what << ": " << d;
}

void ExpectExit(Program& program, const KWin& kwin, const TPicture& desktop) {
  const std::optional<int> status = program.WaitExit(Slow);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  ExpectShows(kwin, "Virtual-0", desktop, "the desktop again");
}

TEST(Plasma, ABusyDesktopIsCopiedExactlyWithoutThePointerAtEveryStart) {
  constexpr int W = 640, H = 480;
  KWin kwin(W, H, 1, {TivonaUnderTest()});
  SKIP_WHERE_KWIN_COPIES_NOTHING(kwin);
  const TPicture desktop = Noise(W, H, 1);
  ASSERT_TRUE(kwin.ShowDesktop(desktop)) << "the desktop does not show";
  for (int start = 0; start < 10; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    // The pointer's arrow is on the desktop where the program starts; a
    // copy with it shows it in the spot, one pixel further on.
    const int x = 150 + 31 * start, y = 100 + 23 * start;
    ASSERT_TRUE(kwin.Move(x, y));
    // KWin shows the arrow again, after the last start hid it, only over a
    // surface made anew: the desktop's, made anew under it; checked in a
    // capture with the pointer.
    if (start > 0) {
      ASSERT_TRUE(kwin.ShowDesktop(desktop, true)) << "the desktop does not show";
    }
    ASSERT_TRUE(Eventually(
        [&] {
          const TPicture shown = kwin.Read("Virtual-0", true);
          if (shown.Width() != W || shown.Height() != H) return false;
          int differ = 0;  // rows of the arrow's box, its tip at (x, y)
          for (int row = y; row < y + 16; ++row)
            differ += std::memcmp(shown.ScanLine(row) + 3 * x, desktop.ScanLine(row) + 3 * x,
                                  3 * 12) != 0;
          return differ > 8;
        },
        Slow))
        << "no arrow on the screen before the start";
    auto program = StartTivona(kwin);
    ASSERT_TRUE(kwin.Move(x + 1, y));
    ExpectShows(kwin, "Virtual-0", LiteralFrameImage(desktop, x + 1, y), "the spot");
    ASSERT_TRUE(kwin.Tap(KEY_A));
    ExpectExit(*program, kwin, desktop);
    if (HasFailure()) return;  // one failed start says it all
  }
}

// Installed under a prefix with a space ("/opt/my apps"), the program's
// desktop entry has its path in quotes: KWin finds the entry by that path
// all the same and lets the program copy the screen (without it, and with no
// portal, the program could only show its error box).
TEST(Plasma, AProgramUnderAPathWithASpaceIsAuthorisedByItsQuotedEntry) {
  constexpr int W = 640, H = 480;
  char folder[] = "/tmp/tivona plasma.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // Removed at the end, however the test ends.
  const std::unique_ptr<char, void (*)(char*)> removed(folder, [](char* f) {
    std::error_code ignored;
    std::filesystem::remove_all(f, ignored);
  });
  const std::string copy = std::string(folder) + "/my apps/tivona";
  std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
  std::filesystem::copy_file(TivonaUnderTest(), copy);
  KWin kwin(W, H, 1, {copy});
  SKIP_WHERE_KWIN_COPIES_NOTHING(kwin);
  const TPicture desktop = Noise(W, H, 2);
  ASSERT_TRUE(kwin.ShowDesktop(desktop)) << "the desktop does not show";
  ASSERT_TRUE(kwin.Move(200, 150));
  Program program(std::vector<std::string>{copy}, kwin.Settings());
  ASSERT_TRUE(kwin.Move(201, 150));
  ExpectShows(kwin, "Virtual-0", LiteralFrameImage(desktop, 201, 150), "the spot");
  ASSERT_TRUE(kwin.Tap(KEY_A));
  ExpectExit(program, kwin, desktop);
}

TEST(Plasma, ThePrimaryOutputIsCoveredWhereItIsNotTheFirstCreated) {
  constexpr int W = 640, H = 480;
  KWin kwin(W, H, 2, {TivonaUnderTest()});
  SKIP_WHERE_KWIN_COPIES_NOTHING(kwin);
  const TPicture layout = Noise(2 * W, H, 2);
  const TPicture left = Part(layout, 0, W), right = Part(layout, W, W);
  ASSERT_TRUE(kwin.ShowDesktop(layout)) << "the desktop does not show";
  ASSERT_TRUE(kwin.SetPrimary("Virtual-1")) << "see " << kwin.Folder() << "/kscreen.log";
  ASSERT_TRUE(kwin.Move(W + 300, 200));
  auto program = StartTivona(kwin);
  ASSERT_TRUE(kwin.Move(W + 301, 200));
  ExpectShows(kwin, "Virtual-1", LiteralFrameImage(right, 301, 200), "the primary");
  ExpectShows(kwin, "Virtual-0", left, "the other output");
  ASSERT_TRUE(kwin.Move(W + 2, 479));
  ExpectShows(kwin, "Virtual-1", LiteralFrameImage(right, 2, 479), "the primary's corner");
  ASSERT_TRUE(kwin.Click(BTN_LEFT));
  const std::optional<int> status = program->WaitExit(Slow);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  ExpectShows(kwin, "Virtual-1", right, "the primary's desktop again");
}

// The key and click table on Plasma: one KWin, and the program started
// afresh for each case, under a pointer moved onto its window.
class KWinInput : public TInputSession {
 public:
  const KWin& Session() const { return kwin_; }
  bool ShowDesktop() { return kwin_.ShowDesktop(desktop_); }
  void Start(const std::string& layout) override {
    ASSERT_EQ(layout, "us") << "KWin keeps the layout it started with";
    ASSERT_TRUE(kwin_.Move(100, 100));
    program_ = StartTivona(kwin_);
    ASSERT_TRUE(kwin_.Move(101, 100));
    ExpectShows(kwin_, "Virtual-0", LiteralFrameImage(desktop_, 101, 100), "the spot");
  }
  void Press(const std::vector<std::string>& keys) override {
    ASSERT_TRUE(kwin_.Chord(keys)) << "no such keys on KWin's layout";
  }
  void Click(TButton button) override {
    ASSERT_TRUE(kwin_.Click(button == TButton::Left     ? BTN_LEFT
                            : button == TButton::Middle ? BTN_MIDDLE
                                                        : BTN_RIGHT));
  }
  // It follows one more move.
  void ExpectStillRunning() override {
    ASSERT_TRUE(kwin_.Move(300, 200));
    ExpectShows(kwin_, "Virtual-0", LiteralFrameImage(desktop_, 300, 200), "after it");
    EXPECT_TRUE(program_->Running());
  }
  void ExpectExit() override { ::ExpectExit(*program_, kwin_, desktop_); }

 private:
  static constexpr int W = 480, H = 360;
  KWin kwin_{W, H, 1, {TivonaUnderTest()}};
  TPicture desktop_ = Noise(W, H, 3);
  std::unique_ptr<Program> program_;
};

TEST(Plasma, KeysAndClicks) {
  KWinInput s;
  SKIP_WHERE_KWIN_COPIES_NOTHING(s.Session());
  ASSERT_TRUE(s.ShowDesktop()) << "the desktop does not show";
  RunInputCases(Plasma, "us", s);
}

// At a fractional scale the program's pixels are the output's physical
// ones: every pixel of the screen, read back at its native resolution, exact
// at the corners, in every quarter and at the centre. The pointer moves in
// logical units: each place is a physical pixel that a whole logical one
// starts at (at 3/2 every third, at 5/4 every fifth).
TEST(Plasma, AtAFractionalScaleEveryPhysicalPixelIsExact) {
  struct Case {
    double scale;
    int physical, logical;  // the scale as a fraction
  };
  constexpr int W = 960, H = 540;
  for (const Case& c : {Case{1.5, 3, 2}, Case{1.25, 5, 4}}) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    KWin kwin(W, H, 1, {TivonaUnderTest()}, false, c.scale);
    SKIP_WHERE_KWIN_COPIES_NOTHING(kwin);
    const TPicture desktop = Noise(W, H, 4);
    ASSERT_TRUE(kwin.ShowDesktop(desktop)) << "the desktop does not show";
    const auto on = [&](int pixel) { return pixel - pixel % c.physical; };
    const std::vector<std::pair<int, int>> places = {{0, 0},
                                                     {on(W - 1), 0},
                                                     {0, on(H - 1)},
                                                     {on(W - 1), on(H - 1)},
                                                     {on(W / 4), on(H / 4)},
                                                     {on(3 * W / 4), on(H / 4)},
                                                     {on(W / 4), on(3 * H / 4)},
                                                     {on(3 * W / 4), on(3 * H / 4)},
                                                     {on(W / 2), on(H / 2)}};
    ASSERT_TRUE(kwin.Move(100, 100));
    auto program = StartTivona(kwin);
    for (const auto& [x, y] : places) {
      ASSERT_TRUE(kwin.Move(x / c.physical * c.logical, y / c.physical * c.logical));
      ExpectShows(kwin, "Virtual-0", LiteralFrameImage(desktop, x, y),
                  "at " + std::to_string(x) + "," + std::to_string(y));
    }
    ASSERT_TRUE(kwin.Click(BTN_LEFT));
    ExpectExit(*program, kwin, desktop);
    if (HasFailure()) return;
  }
}

// Where KWin gives no copy (no desktop entry) and no portal does either
// (none on the bus), the program says so in its box, which KWin gives the
// keyboard: it is answered by Return, Enter on the keypad, Escape, Space or a
// click on OK. Then the program's window shows, black, moves compose nothing,
// and a click ends it. Return reaches the box as well where Plasma's portal
// answered no (it cannot save its copy where there is no pictures folder),
// and where the program was started from another application's window, the
// last the user clicked in.
TEST(Plasma, TheBoxIsAnsweredByReturnEscapeSpaceOrAClickOnOk) {
  constexpr uint32_t BoxFace = 0xF0F0F0, Focus = 0x0078D7;
  struct Case {
    const char* name;
    unsigned key;  // none: a click on OK
  };
  struct Session {
    const char* what;
    bool portal;
    bool from_window;
    bool every_answer;  // else Return only
  };
  constexpr int W = 640, H = 480;
  constexpr uint32_t WindowColour = 0xC06020;
  for (const Session& session : {Session{"no portal", false, false, true},
                                 Session{"the portal refusing", true, false, false},
                                 Session{"started from a window", false, true, false}}) {
    SCOPED_TRACE(session.what);
    KWin kwin(W, H, 1, {}, session.portal);
    SKIP_WHERE_KWIN_COPIES_NOTHING(kwin);
    ASSERT_EQ(rmdir(kwin.Pictures().c_str()), 0);
    // Neither colour of the box is in this picture.
    TPicture desktop = Smooth(W, H);
    ASSERT_TRUE(kwin.ShowDesktop(desktop)) << "the desktop does not show";
    TRect window{};
    if (session.from_window) {
      ASSERT_TRUE(kwin.ShowWindow(200, 150, WindowColour));
      ASSERT_TRUE(Eventually(
          [&] { return CountColour(desktop = kwin.Read("Virtual-0"), WindowColour) == 200 * 150; },
          Slow))
          << "the application's window does not show";
      window = Bounds(desktop, WindowColour);
    }
    const TPicture black = LiteralFrameImage(desktop, -100000, -100000);
    for (const Case& c :
         {Case{"Return", KEY_ENTER}, Case{"Enter on the keypad", KEY_KPENTER},
          Case{"Escape", KEY_ESC}, Case{"Space", KEY_SPACE}, Case{"a click on OK", 0}}) {
      if (!session.every_answer && c.key != KEY_ENTER) continue;
      SCOPED_TRACE(c.name);
      if (session.from_window) {  // the user's last click was in it
        ASSERT_TRUE(kwin.Move(window.Left + 10, window.Top + 10));
        ASSERT_TRUE(kwin.Click(BTN_LEFT));
      } else {
        ASSERT_TRUE(kwin.Move(20, 20));
      }
      auto program = StartTivona(kwin);
      TPicture screen;
      ASSERT_TRUE(Eventually(
          [&] {
            screen = kwin.Read("Virtual-0");
            return CountColour(screen, BoxFace) > 280 * 60 && CountColour(screen, Focus) > 0;
          },
          Slow))
          << "no box";
      if (c.key) {
        ASSERT_TRUE(kwin.Tap(c.key));
      } else {
        const TRect ok = Bounds(screen, Focus);
        ASSERT_TRUE(kwin.Move((ok.Left + ok.Right) / 2, (ok.Top + ok.Bottom) / 2));
        ASSERT_TRUE(kwin.Click(BTN_LEFT));
      }
      ExpectShows(kwin, "Virtual-0", black, "the window after the box");
      ASSERT_TRUE(kwin.Move(300, 200));
      ASSERT_TRUE(kwin.Move(310, 200));
      EXPECT_EQ(Compare(kwin.Read("Virtual-0"), black).Count, 0u) << "a move composed from nothing";
      EXPECT_TRUE(program->Running());
      ASSERT_TRUE(kwin.Click(BTN_LEFT));
      ExpectExit(*program, kwin, desktop);
      if (HasFailure()) return;
    }
  }
}

TEST(Plasma, WhereKWinRefusesTheProgramThePortalCopiesAndItsFileIsDeleted) {
  constexpr int W = 640, H = 480;
  KWin kwin(W, H, 1, {}, true);  // no desktop entry for the program
  SKIP_WHERE_KWIN_COPIES_NOTHING(kwin);
  const TPicture desktop = Smooth(W, H);
  ASSERT_TRUE(kwin.ShowDesktop(desktop)) << "the desktop does not show";
  // The portal's copy has the pointer's arrow where it was at start.
  constexpr int ArrowX = 40, ArrowY = 40, ArrowBox = 48;
  ASSERT_TRUE(kwin.Move(ArrowX, ArrowY));
  auto program = StartTivona(kwin);
  // The pointer stays put until the program has its copy and covers the
  // screen (the far corner, never black on the desktop, goes black).
  ASSERT_TRUE(Eventually(
      [&] {
        const TPicture shown = kwin.Read("Virtual-0");
        return shown.Width() == W && shown.ScanLine(H - 1)[3 * (W - 1) + 2] == 0;
      },
      Slow))
      << "the program does not cover the screen";
  ASSERT_TRUE(kwin.Move(400, 300));
  ExpectShows(kwin, "Virtual-0", LiteralFrameImage(desktop, 400, 300), "far from the arrow");
  // Over the arrow: exact but for the arrow's box.
  ASSERT_TRUE(kwin.Move(ArrowX + 30, ArrowY + 30));
  Difference d;
  EXPECT_TRUE(Eventually(
      [&] {
        TPicture shown = kwin.Read("Virtual-0");
        TPicture want = LiteralFrameImage(desktop, ArrowX + 30, ArrowY + 30);
        if (shown.Width() != W || shown.Height() != H) return false;
        for (int y = ArrowY - 8; y < ArrowY + ArrowBox; ++y)
          for (int x = (ArrowX - 8) * 3; x < (ArrowX + ArrowBox) * 3; ++x)
            want.ReplacePixels(y, 0, W)[x] = shown.ScanLine(y)[x];
        return (d = Compare(shown, want)).Count == 0;
      },
      Slow))
      << "over the arrow: " << d.Count << " pixels differ, first " << d.First;
  EXPECT_EQ(FilesIn(kwin.Pictures()), std::vector<std::string>{}) << "the portal's file is left";
  ASSERT_TRUE(kwin.Tap(KEY_A));
  ExpectExit(*program, kwin, desktop);
}

}  // namespace
