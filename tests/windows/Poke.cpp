// Plays the system's part towards the program's window, found by its title
// "Tivona", and prints what it finds:
//   poke window      prints the window's place, size, style and owner
//   poke close       a close request, as from the task bar, sent twice
//   poke endsession  the end of the session: asks, then tells
//   poke restore     restores the window, as from the task bar
//   poke repaint     has the whole window repainted now, background first,
//                    as when it was covered
//   poke box         prints the text of the message box titled "Tivona",
//                    whether it shows an icon and whether it has an owner
//   poke box-ok      presses the box's OK button
//   poke boxes       prints how many boxes titled "Tivona" are up
//   poke launch SHOW PROGRAM
//                    starts PROGRAM asking for its first window to show as
//                    SHOW (a ShowWindow number), and exits with its exit code
// Exits 0 when done, 1 if there is no such window, 2 if the program does not
// agree to the session's end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

namespace {

// A message box's text is its longest static control; its icon, a static
// control showing one.
struct BoxParts {
  std::string text;
  int icon = 0;
};

BOOL CALLBACK FindBoxParts(HWND child, LPARAM l) {
  auto* parts = reinterpret_cast<BoxParts*>(l);
  wchar_t name[32];
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, L"Static") != 0) return TRUE;
  if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    parts->icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
    return TRUE;
  }
  char text[512] = {};
  GetWindowTextA(child, text, sizeof text);
  if (std::strlen(text) > parts->text.size()) parts->text = text;
  return TRUE;
}

BOOL CALLBACK CountBox(HWND window, LPARAM l) {
  wchar_t name[32], title[32];
  GetClassNameW(window, name, 32);
  GetWindowTextW(window, title, 32);
  if (!lstrcmpW(name, L"#32770") && !lstrcmpW(title, L"Tivona")) ++*reinterpret_cast<int*>(l);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "launch")) {
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESHOWWINDOW;
    start.wShowWindow = WORD(std::atoi(argv[2]));
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[3], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
      return 4;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 4;
    GetExitCodeProcess(process.hProcess, &code);
    return int(code);
  }
  if (argc != 2) return 3;
  if (!std::strcmp(argv[1], "boxes")) {
    int boxes = 0;
    EnumWindows(CountBox, reinterpret_cast<LPARAM>(&boxes));
    std::printf("%d\n", boxes);
    return 0;
  }
  if (!std::strncmp(argv[1], "box", 3)) {
    HWND box = FindWindowW(L"#32770", L"Tivona");  // the dialog class
    if (!box) return 1;
    if (!std::strcmp(argv[1], "box-ok")) {
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    BoxParts parts;
    EnumChildWindows(box, FindBoxParts, reinterpret_cast<LPARAM>(&parts));
    std::printf("text \"%s\" icon %d owner %d\n", parts.text.c_str(), parts.icon,
                GetWindow(box, GW_OWNER) != nullptr);
    return 0;
  }
  HWND window = FindWindowW(L"TTivonaForm", L"Tivona");  // not its error box
  if (!window) return 1;
  if (!std::strcmp(argv[1], "window")) {
    RECT r, client;
    GetWindowRect(window, &r);
    GetClientRect(window, &client);
    std::printf("rect %ld %ld %ld %ld client %ld %ld style %08lx exstyle %08lx owner %d visible %d "
                "iconic %d zoomed %d\n",
                r.left, r.top, r.right, r.bottom, client.right, client.bottom,
                GetWindowLongW(window, GWL_STYLE), GetWindowLongW(window, GWL_EXSTYLE),
                GetWindow(window, GW_OWNER) != nullptr, IsWindowVisible(window) != 0,
                IsIconic(window) != 0, IsZoomed(window) != 0);
    return 0;
  }
  if (!std::strcmp(argv[1], "close")) {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  if (!std::strcmp(argv[1], "repaint")) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return 0;
  }
  if (!std::strcmp(argv[1], "restore")) {
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    return 0;
  }
  if (!std::strcmp(argv[1], "endsession")) {
    if (!SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) return 2;
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return 0;
  }
  return 3;
}
