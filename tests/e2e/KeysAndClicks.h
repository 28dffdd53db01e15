// What each key and click must do to the running program, on every display
// system: end it, or leave it running. One table, in one spelling (keys by
// their xkb keysym names, which X11 shares; buttons by name), run by each
// system's end-to-end session through TInputSession.
#pragma once

#include <string>
#include <vector>

enum class TButton { Left, Middle, Right };

// The display systems a case runs on: Wayland is sway's, Plasma KWin's.
enum TDisplaySystem : unsigned { X11 = 1, Wayland = 2, Wine = 4, Plasma = 8, GnomeShell = 16 };
constexpr unsigned AllSystems = X11 | Wayland | Wine | Plasma | GnomeShell;

struct TInputCase {
  std::string Name;
  // Pressed in order and released in reverse; none: a click of Button.
  std::vector<std::string> Keys;
  TButton Button = TButton::Left;
  bool Ends = false;
  std::string Layout = "us";  // the keyboard's xkb layout
  unsigned Systems = AllSystems;
};

// Every case, in the order they run.
const std::vector<TInputCase>& InputCases();

// The verbs the table needs of a session on one display system.
class TInputSession {
 public:
  virtual ~TInputSession() = default;
  // Starts the program afresh with the keyboard's layout named, and waits
  // until it shows its first frame and takes input.
  virtual void Start(const std::string& layout) = 0;
  virtual void Press(const std::vector<std::string>& keys) = 0;
  virtual void Click(TButton button) = 0;
  // The program has handled all input so far and still runs.
  virtual void ExpectStillRunning() = 0;
  // The program ends with exit code 0 and leaves the desktop as it was.
  virtual void ExpectExit() = 0;
};

// Runs every case of system on the layout named through session: each on
// the program started afresh, which then ends, or still runs and a left
// click ends it.
void RunInputCases(TDisplaySystem system, const std::string& layout, TInputSession& session);
