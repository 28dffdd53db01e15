// The least any program pays to show a spot that follows the pointer: one
// window over the screen, the desktop kept in one shared-memory image, and on
// each move one rectangle fill and one put of the 501 x 501 square. The
// latency benchmark measures Tivona against it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int s = DefaultScreen(d);
  const Window root = RootWindow(d, s);
  const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);

  XShmSegmentInfo info{};
  XImage* desktop = XShmCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap,
                                    nullptr, &info, unsigned(w), unsigned(h));
  info.shmid = shmget(IPC_PRIVATE, size_t(desktop->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
  info.shmaddr = desktop->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  XShmAttach(d, &info);
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  XShmGetImage(d, root, desktop, 0, 0, AllPlanes);

  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(d, s);
  a.event_mask = PointerMotionMask | KeyPressMask | ExposureMask;
  const Window win =
      XCreateWindow(d, root, 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  GC gc = XCreateGC(d, win, 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, s));
  XMapRaised(d, win);
  XSync(d, False);

  int lx = 0, ly = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == KeyPress) break;
    if (e.type != MotionNotify) continue;
    while (XCheckTypedWindowEvent(d, win, MotionNotify, &e)) {
    }
    const int x = e.xmotion.x, y = e.xmotion.y;
    XFillRectangle(d, win, gc, lx - 250, ly - 250, 501, 501);
    const int left = x - 250 < 0 ? 0 : x - 250, top = y - 250 < 0 ? 0 : y - 250;
    const int right = x + 251 > w ? w : x + 251, bottom = y + 251 > h ? h : y + 251;
    if (right > left && bottom > top)
      XShmPutImage(d, win, gc, desktop, left, top, left, top, unsigned(right - left),
                   unsigned(bottom - top), False);
    XSync(d, False);
    lx = x, ly = y;
  }
  XShmDetach(d, &info);
  XCloseDisplay(d);
  return 0;
}
