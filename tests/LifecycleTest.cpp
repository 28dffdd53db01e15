// The program from start to end without a display: the window module against
// a recording stand-in for the window system.
#include <gtest/gtest.h>

#include "ComposeFrame.h"
#include "FakePlatform.h"
#include "LiteralCompose.h"
#include "SpotlightForm.h"

namespace {

using Calls = std::vector<std::string>;

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    Fake.Reset();
    DistanceTable.Release();
    SnapshotBitmap.reset();
    FrameBitmap.reset();
    Backend = &backend;
    Application = &application;
    Forms::Screen = &screen;
    application.Title = "Tivona";
  }
  void TearDown() override { Application = nullptr; }

  void Create() { application.CreateForm(SpotlightForm); }
  bool AllBlack() const {
    const std::vector<uint8_t> pixels = Pixels(*FrameBitmap);
    return std::count(pixels.begin(), pixels.end(), 0) == std::ptrdiff_t(pixels.size());
  }

  FakeBackend backend;
  TApplication application;
  TScreen screen;
};

TEST_F(Lifecycle, CreatesEverythingInOrder) {
  Create();
  EXPECT_EQ(Fake.Calls,
            (Calls{"ShowCursor(0)", "Screen", "Desktop", "CopyRect", "ReleaseDesktop"}));
  EXPECT_EQ(SpotlightForm->BorderStyle, bsNone);
  EXPECT_EQ(TRect({SpotlightForm->Left, SpotlightForm->Top, SpotlightForm->ClientWidth,
                   SpotlightForm->ClientHeight}),
            TRect({0, 0, 64, 48}));
  EXPECT_EQ(ScreenRect, TRect({0, 0, 64, 48}));
  ASSERT_TRUE(SnapshotBitmap && FrameBitmap);
  EXPECT_EQ(SnapshotBitmap->ScanLine(5)[3 * 7 + 2], FakePlatform::DesktopByte(7, 5, 2));
  EXPECT_EQ(FrameBitmap->Width(), 64);
  EXPECT_TRUE(AllBlack());
  EXPECT_FALSE(DistanceTable.IsEmpty());
  EXPECT_EQ(application.MainForm(), SpotlightForm);
}

TEST_F(Lifecycle, RunsShowsBlackFollowsThePointerAndEndsOnAClick) {
  Create();
  std::vector<uint8_t> composed, expected;
  Fake.Events = {[](TForm& f) { f.DoMouseMove(0, 20, 10); },
                 [&](TForm&) {
                   composed = Pixels(*FrameBitmap);
                   expected = LiteralFrame(*SnapshotBitmap, DistanceTable, 20, 10);
                 },
                 [](TForm& f) { f.DoClick(); },
                 [](TForm&) { ADD_FAILURE() << "an event after the click was dispatched"; }};
  Fake.Calls.clear();
  application.Run();

  EXPECT_EQ(composed, expected);
  // First paint, then the repaint of the move.
  EXPECT_EQ(Fake.Calls, (Calls{"ShowWindow", "Draw(frame)", "Draw(frame)"}));
  EXPECT_TRUE(application.Terminated());
  EXPECT_EQ(application.ExitCode(), 0);
  EXPECT_FALSE(SnapshotBitmap);
  EXPECT_FALSE(FrameBitmap);
  EXPECT_FALSE(SpotlightForm->Visible());
  EXPECT_FALSE(DistanceTable.IsEmpty()) << "the table lasts until the program ends";
}

// After FormClose the window is still up until the loop ends: nothing may
// touch the released images, and a second close releases nothing again.
TEST_F(Lifecycle, NothingAfterCloseTouchesTheReleasedImages) {
  Create();
  Fake.Events = {[](TForm& f) { f.DoKeyPress(U'x'); },
                 [](TForm& f) { f.DoKeyPress(U'x'); },  // a second character of one press
                 [](TForm& f) { f.Close(); }};
  application.Run();
  EXPECT_TRUE(application.Terminated());
  EXPECT_FALSE(SnapshotBitmap);

  Fake.Calls.clear();
  SpotlightForm->DoMouseMove(0, 5, 5);
  SpotlightForm->Show();
  SpotlightForm->Repaint();
  SpotlightForm->Close();
  EXPECT_EQ(Fake.Calls, (Calls{"ShowWindow", "Draw(none)", "Draw(none)"}));
  EXPECT_FALSE(SnapshotBitmap);
  EXPECT_FALSE(FrameBitmap);
}

// A failing step stops creation there: the error is shown once, captioned
// with the title, the window still shows, moves compose nothing and a click
// still ends the program.
TEST_F(Lifecycle, AFailingStepStopsCreationAndIsReportedOnce) {
  struct Case {
    const char* step;
    Calls calls;
    bool snapshot, frame;
  };
  for (const Case& c : {
           Case{"ShowCursor(0)", {"ShowCursor(0)"}, false, false},
           Case{"Screen", {"ShowCursor(0)", "Screen"}, false, false},
           Case{"Desktop", {"ShowCursor(0)", "Screen", "Desktop"}, true, true},
           Case{"CopyRect",
                {"ShowCursor(0)", "Screen", "Desktop", "CopyRect", "ReleaseDesktop"},
                true,
                true},
       }) {
    SCOPED_TRACE(c.step);
    SetUp();
    TApplication app;
    Application = &app;
    app.Title = "Tivona";
    Fake.FailAt = c.step;
    Fake.Failure = "Canvas does not allow drawing";
    app.CreateForm(SpotlightForm);
    Calls expected = c.calls;
    expected.push_back("Box(Tivona|Canvas does not allow drawing.)");
    EXPECT_EQ(Fake.Calls, expected);
    EXPECT_EQ(bool(SnapshotBitmap), c.snapshot);
    EXPECT_EQ(bool(FrameBitmap), c.frame);
    EXPECT_TRUE(DistanceTable.IsEmpty());
    EXPECT_EQ(app.MainForm(), SpotlightForm);

    Fake.FailAt.clear();
    Fake.Calls.clear();
    bool black_after_move = false;
    Fake.Events = {[](TForm& f) { f.DoMouseMove(0, 3, 3); },
                   [&](TForm&) { black_after_move = !FrameBitmap || AllBlack(); },
                   [](TForm& f) { f.DoClick(); }};
    app.Run();
    // Shown once, and the move neither composed nor painted.
    EXPECT_EQ(Fake.Calls, (Calls{"ShowWindow", c.frame ? "Draw(frame)" : "Draw(none)"}));
    EXPECT_TRUE(black_after_move);
    EXPECT_TRUE(app.Terminated());
  }
}

// A paint that fails at every move would otherwise bring up the same box
// again and again: it is shown the first time only, and the program still
// ends on a click. Another error is still shown.
TEST_F(Lifecycle, AnErrorThatRepeatsIsShownOnce) {
  Create();
  Fake.Calls.clear();
  Fake.FailAt = "Draw(frame)";
  Fake.Failure = "Out of system resources";
  Fake.Events = {[](TForm& f) { f.DoMouseMove(0, 3, 3); }, [](TForm& f) { f.DoMouseMove(0, 9, 3); },
                 [](TForm&) { Application->ShowException(std::runtime_error("Another")); },
                 [](TForm& f) { f.DoClick(); }};
  application.Run();
  EXPECT_EQ(Fake.Count("Draw(frame)"), 3u);  // the first paint and both moves
  EXPECT_EQ(Fake.Count("Box(Tivona|Out of system resources.)"), 1u);
  EXPECT_EQ(Fake.Count("Box(Tivona|Another.)"), 1u);
  EXPECT_TRUE(application.Terminated());
}

TEST_F(Lifecycle, AnImageThatCannotBeMadeIsOutOfSystemResources) {
  Fake.ScreenWidth = Fake.ScreenHeight = 1 << 30;
  Create();
  EXPECT_EQ(Fake.Calls.back(), "Box(Tivona|Out of system resources.)");
  EXPECT_EQ(Fake.Count("Desktop"), 0u);
  ASSERT_TRUE(SnapshotBitmap) << "made, but never sized";
  EXPECT_EQ(SnapshotBitmap->Width(), 0);
  EXPECT_FALSE(FrameBitmap);
  EXPECT_TRUE(DistanceTable.IsEmpty());
}

// A window that cannot be made is reported, and the program then ends with
// 1: it did nothing it was started for.
TEST_F(Lifecycle, AWindowThatCannotBeMadeEndsWithAFailureCode) {
  Create();
  Fake.Calls.clear();
  Fake.FailAt = "ShowWindow";
  Fake.Failure = "The window cannot be made";
  application.Run();
  EXPECT_EQ(Fake.Calls, (Calls{"ShowWindow", "Box(Tivona|The window cannot be made.)"}));
  EXPECT_EQ(application.ExitCode(), 1);
}

// The session ending while a backend waits before the loop (for the copy,
// for the window's placing) ends the program there, as in the loop: no box,
// no window after it, exit code 0.
TEST_F(Lifecycle, TheSessionsEndBeforeTheLoopEndsItQuietly) {
  for (const char* step : {"Desktop", "CopyRect", "ShowWindow"}) {
    SCOPED_TRACE(step);
    SetUp();
    TApplication app;
    Application = &app;
    app.Title = "Tivona";
    Fake.FailAt = step;
    Fake.SessionEndsThere = true;
    Fake.Events = {[](TForm&) { ADD_FAILURE() << "the loop ran"; }};
    app.CreateForm(SpotlightForm);
    app.Run();
    for (const std::string& call : Fake.Calls) EXPECT_NE(call.rfind("Box(", 0), 0u) << call;
    EXPECT_EQ(Fake.Count("ShowWindow"), std::string(step) == "ShowWindow" ? 1u : 0u);
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(app.ExitCode(), 0);
  }
}

TEST(ErrorBox, EndsTheMessageWithAFullStopUnlessItEndsInPunctuation) {
  struct Case {
    const char* message;
    const char* shown;
  };
  for (Case c : {Case{"", ""},
                 {"Out of system resources", "Out of system resources."},
                 {"Done.", "Done."},
                 {"Stop!", "Stop!"},
                 {"a,", "a,"},
                 {"(x)", "(x)"},
                 {"a-", "a-"},
                 {"a/", "a/."},
                 {"Zugriff verweigert: \xc3\xa4", "Zugriff verweigert: \xc3\xa4."}})
    EXPECT_EQ(TApplication::BoxText(c.message), c.shown) << c.message;
}

}  // namespace
