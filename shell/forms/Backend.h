// The seam: everything a window-system backend provides, in one place. The
// program (SpotlightForm) and the framework stand-in (Forms.h) reach the window system
// only through TBackend; a backend reaches the program only through TForm's
// Do... calls and the rules in Rules.h.
//
// A new backend implements, in one folder named after its window system, with
// files named as in the others (Application, Window, Desktop, Keys, ErrorBox):
//
//   [x] TBackend::Initialize     connect; throw with the user's message if that fails.
//   [x] TBackend::ScreenSize     the primary screen's size in pixels.
//   [x] TBackend::ShowPointer    hide or show the pointer over the program's window.
//                                May be called before any window exists: keep the
//                                state and apply it to the window (or at every
//                                pointer enter, where the system asks for that).
//   [x] TBackend::DesktopSource    a source for one still copy of the primary screen,
//                                called before the window is first shown.
//   [x] TBackend::ShowWindow     make the form's window, covering the primary screen
//                                (at Left/Top of it, or full screen where the
//                                compositor places windows itself), and show it.
//   [x] TNativeWindow::Repaint   show what FormPaint draws now. Runs inside
//                                DoMouseMove: it must not dispatch events. A
//                                backend paced by the compositor may defer the
//                                screen update to the next frame it allows, but
//                                then shows the latest frame, never a backlog.
//   [x] TBackend::RunMessageLoop report events to the main form until the
//                                application is terminated or the session ends.
//   [x] TBackend::ShowErrorBox   a modal box: the caption, the error icon, the text,
//                                one OK button.
//
// The rules every backend keeps:
//   - Facts in, decisions shared: a left press on the window and its release go
//     through TClickRule; a key's facts through TypedCharacters; the form hears
//     only DoClick and DoKeyPress (Rules.h).
//   - Positions are client coordinates, negative or beyond the window while the
//     left button holds the pointer.
//   - The session ending (a signal, log-off) ends the loop without Close, also
//     while a box is up; a close request from the system calls Close.
//   - No wait is deaf: one before the loop (connecting, the copy, the window's
//     placing) that the session's end interrupts throws TSessionEnd.
//   - While a box is up: input to the window is dropped, paints show what the
//     window last showed, the pointer is visible, and no second box opens.
//   - After Terminate no further event reaches the form.
//   - What is visible to the user keeps the program's order: the copy is taken
//     before the window first shows, the first frame is black, the pointer is
//     hidden over the window.
//
// Call order: Initialize; then, in FormCreate, ShowPointer(false), ScreenSize,
// DesktopSource (the copy, released at once); ShowWindow; RunMessageLoop; the
// window is destroyed; the backend last.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "Image24.h"

class TApplication;
class TForm;

// The session ended (a signal, log-off) while a backend waited on its window
// system outside the message loop: the program ends at once, quietly and with
// exit code 0, as when the session ends in the loop.
class TSessionEnd : public std::exception {
 public:
  const char* what() const noexcept override { return "The session ended"; }
};

// A form's window on the screen.
class TNativeWindow {
 public:
  virtual ~TNativeWindow() = default;
  // Paints the client area with what the form's OnPaint draws now.
  virtual void Repaint() = 0;
};

// The primary screen as a source of pixels, held for the length of one copy.
class TDesktopSource {
 public:
  virtual ~TDesktopSource() = default;
  // Copies source of the screen into dest of image, one to one, in the
  // image's layout (blue, green, red bytes whatever the screen's colour
  // format); an image it fills whole it may first give the four-byte layout
  // its screen keeps (Image24::SetLayout), so that moves compose from the copy
  // without converting. Throws with the user's message if the screen cannot
  // be read.
  virtual void CopyRect(Image24& image, const TRect& dest, const TRect& source) = 0;
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  virtual void Initialize() = 0;
  virtual TRect ScreenSize() = 0;  // (0, 0, width, height)
  virtual void ShowPointer(bool show) = 0;
  // Null if the desktop gives no surface to read.
  virtual std::unique_ptr<TDesktopSource> DesktopSource() = 0;
  virtual std::unique_ptr<TNativeWindow> ShowWindow(TForm& form, const std::string& title) = 0;
  virtual void RunMessageLoop(TApplication& application) = 0;
  // owner, if any, is the window the box belongs to.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text,
                            TNativeWindow* owner) = 0;
};

// The backend the program runs on: one per platform build, chosen at start
// where there are several (MakeBackend), and set before the application
// starts.
extern TBackend* Backend;
std::unique_ptr<TBackend> MakeBackend();
