// A stand-in for the window system, so the program's lifecycle runs without a
// display: it records what the program asks of the platform and fails where a
// test tells it to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Backend.h"
#include "Forms.h"

struct FakePlatform {
  // What the program asked, in order: "ShowCursor(0)", "Screen" (the
  // screen's size, once for asks in a row), "Desktop", "CopyRect",
  // "ReleaseDesktop", "ShowWindow", "Draw(frame)", "Draw(none)",
  // "Box(caption|text)".
  std::vector<std::string> Calls;
  int32_t ScreenWidth = 64, ScreenHeight = 48;
  // The call (by its name in Calls) that throws this message.
  std::string FailAt, Failure = "fault";
  // There the session ends instead (TSessionEnd), as during a backend's wait.
  bool SessionEndsThere = false;
  // Events the message loop delivers, in order, until the application is
  // terminated.
  std::vector<std::function<void(TForm&)>> Events;
  // Events the first error box's wait delivers to the main form, as a real
  // box's wait passes on the window's events while it is up.
  std::vector<std::function<void(TForm&)>> DuringBox;
  // Paints a recognisable desktop: pixel bytes (x, y, x + y).
  static uint8_t DesktopByte(int x, int y, int channel);
  // The layout the fake screen keeps its copy in, and the image CopyRect was
  // last given: its layout and size as it came.
  TPixelLayout ScreenLayout = TPixelLayout::Bgr24;
  TPixelLayout CopiedLayout = TPixelLayout::Bgr24;
  TRect CopiedSize;

  void Reset() { *this = FakePlatform{}; }
  void Call(const std::string& name);  // records, then fails if asked to
  size_t Count(const std::string& name) const;
};

extern FakePlatform Fake;

// The seam's test double: every call recorded in Fake.
class FakeBackend : public TBackend {
 public:
  void Initialize() override;
  TRect ScreenSize() override;
  void ShowPointer(bool show) override;
  std::unique_ptr<TDesktopSource> DesktopSource() override;
  TPixelLayout DesktopLayout() override;
  std::unique_ptr<TNativeWindow> ShowWindow(TForm& form, const std::string& title) override;
  void RunMessageLoop(TApplication& application) override;
  void ShowErrorBox(const std::string& caption, const std::string& text,
                    TNativeWindow* owner) override;
};
