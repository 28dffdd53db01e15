#include "FakePlatform.h"

#include <algorithm>
#include <stdexcept>

#include "Desktop.h"
#include "Platform.h"
#include "Unit1.h"

FakePlatform Fake;

uint8_t FakePlatform::DesktopByte(int x, int y, int channel) {
  return uint8_t(channel == 0 ? x : channel == 1 ? y : x + y);
}

void FakePlatform::Call(const std::string& name) {
  Calls.push_back(name);
  if (!FailAt.empty() && name.rfind(FailAt, 0) == 0) throw std::runtime_error(Failure);
}

size_t FakePlatform::Count(const std::string& name) const {
  return size_t(std::count(Calls.begin(), Calls.end(), name));
}

namespace {

class FakeWindow : public TNativeWindow, private TCanvas {
 public:
  explicit FakeWindow(TForm& form) : form_(form) {}
  void Repaint() override { form_.DoPaint(*this); }

 private:
  void FillRect(const TRect&) override {}
  void Draw(int32_t, int32_t, const Image24* image) override {
    Fake.Call(image == nullptr             ? "Draw(none)"
              : image == FrameBitmap.get() ? "Draw(frame)"
                                           : "Draw(other)");
  }
  TForm& form_;
};

}  // namespace

void platform::Initialize() { Fake.Call("Initialize"); }

std::unique_ptr<TNativeWindow> platform::ShowWindow(TForm& form, const std::string&) {
  Fake.Call("ShowWindow");
  auto window = std::make_unique<FakeWindow>(form);
  window->Repaint();
  return window;
}

void platform::RunMessageLoop(TApplication& application) {
  for (auto& event : Fake.Events) {
    if (application.Terminated()) break;
    event(*application.MainForm());
  }
}

void platform::ShowErrorBox(const std::string& caption, const std::string& text, TNativeWindow*) {
  Fake.Calls.push_back("Box(" + caption + "|" + text + ")");
}

int32_t TScreen::Width() const {
  Fake.Call("Screen");
  return Fake.ScreenWidth;
}
int32_t TScreen::Height() const { return Fake.ScreenHeight; }

int ShowCursor(bool show) {
  Fake.Call(show ? "ShowCursor(1)" : "ShowCursor(0)");
  return show ? 0 : -1;
}

struct TDesktopCanvas::Context {};

TDesktopCanvas::TDesktopCanvas() { Fake.Call("Desktop"); }
TDesktopCanvas::~TDesktopCanvas() { Fake.Calls.push_back("ReleaseDesktop"); }

void TDesktopCanvas::CopyRect(Image24& image, const TRect& dest, const TRect&) {
  Fake.Call("CopyRect");
  for (int32_t y = dest.Top; y < dest.Bottom; ++y) {
    uint8_t* row = image.WritePixels(y, dest.Left, dest.Right);
    for (int32_t x = 0; x < dest.Width(); ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = FakePlatform::DesktopByte(dest.Left + x, y, c);
  }
}
