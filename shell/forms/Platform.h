// What each platform backend defines for the framework stand-in (Forms.h) and
// the desktop copy (Desktop.h). Nothing here names a platform type.
#pragma once

#include <memory>
#include <string>

class TApplication;
class TForm;

// A form's window on the screen.
class TNativeWindow {
 public:
  virtual ~TNativeWindow() = default;
  // Paints the whole client area now, running form.DoPaint on a canvas whose
  // result reaches the screen in one copy.
  virtual void Repaint() = 0;
};

namespace platform {

// Connects to the window system; throws if it cannot.
void Initialize();
// Creates the form's window at its Left, Top, ClientWidth, ClientHeight, with
// its design, titled with the application title, and shows it.
std::unique_ptr<TNativeWindow> ShowWindow(TForm& form, const std::string& title);
// Reports the window system's events to the main form until the application
// is terminated or the session ends.
void RunMessageLoop(TApplication& application);
// A modal box with the error icon and one OK button; owner, if any, is
// disabled while it is up.
void ShowErrorBox(const std::string& caption, const std::string& text, TNativeWindow* owner);

}  // namespace platform
