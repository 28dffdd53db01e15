#include "Forms.h"

#include <stdexcept>

#include "Backend.h"

TApplication* Application = nullptr;
TScreen* Forms::Screen = nullptr;
TBackend* Backend = nullptr;

TForm::TForm(TApplication* Owner) : owner_(Owner) {}
TForm::~TForm() = default;

void TForm::Close() {
  TCloseAction action = caFree;  // the main form's default
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (owner_ && owner_->MainForm() == this) owner_->Terminate();
}

void TForm::Repaint() {
  if (window_) window_->Repaint();
}

void TForm::DoCreate() {
  owner_->HandleExceptions([&] {
    if (OnCreate) OnCreate(this);
  });
}

void TForm::DoPaint(TCanvas& canvas) {
  canvas.BrushColor = Color;
  canvas.FillRect({0, 0, ClientWidth, ClientHeight});
  Canvas = &canvas;
  owner_->HandleExceptions([&] {
    if (OnPaint) OnPaint(this);
  });
  Canvas = nullptr;
}

void TForm::DoMouseMove(TShiftState shift, int32_t x, int32_t y) {
  owner_->HandleExceptions([&] {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
  });
}

void TForm::DoClick() {
  owner_->HandleExceptions([&] {
    if (OnClick) OnClick(this);
  });
}

void TForm::DoKeyPress(char32_t key) {
  owner_->HandleExceptions([&] {
    if (OnKeyPress) OnKeyPress(this, key);
  });
}

void TForm::Show() {
  if (!window_) window_ = Backend->ShowWindow(*this, owner_->Title);
}

void TForm::Destroy() { window_.reset(); }

TApplication::~TApplication() {
  if (main_form_) main_form_->Destroy();
}

void TApplication::Initialize() { Backend->Initialize(); }

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  form->DoCreate();
  if (!main_form_) main_form_ = std::move(form);
}

void TApplication::Run() {
  if (!main_form_) return;
  if (!session_ended_) HandleExceptions([&] { main_form_->Show(); });
  if (!main_form_->Visible() && !session_ended_) exit_code_ = 1;
  if (main_form_->Visible() && !terminated_) Backend->RunMessageLoop(*this);
  main_form_->Destroy();
}

std::string TApplication::BoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void TApplication::ShowException(const std::exception& e) {
  const std::string text = BoxText(e.what());
  if (!shown_.insert(text).second) return;
  TForm* owner = main_form_.get();
  Backend->ShowErrorBox(Title, text, owner ? owner->NativeWindow() : nullptr);
}

void TApplication::HandleExceptions(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const TSessionEnd&) {
    session_ended_ = true;
    terminated_ = true;
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

int32_t TScreen::Width() const { return Backend->ScreenSize().Width(); }
int32_t TScreen::Height() const { return Backend->ScreenSize().Height(); }

int ShowCursor(bool show) {
  static int count = 0;  // shown while 0 or more, as the system counts
  count += show ? 1 : -1;
  Backend->ShowPointer(count >= 0);
  return count;
}

TDesktopCanvas::TDesktopCanvas() : source_(Backend->DesktopSource()) {
  if (!source_) throw std::runtime_error("Canvas does not allow drawing");
}

TDesktopCanvas::~TDesktopCanvas() = default;

void TDesktopCanvas::CopyRect(Image24& image, const TRect& dest, const TRect& source) {
  source_->CopyRect(image, dest, source);
}
