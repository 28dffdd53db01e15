#include "X11Screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

TRect PrimaryMonitor(Display* display) {
  const int screen = DefaultScreen(display);
  TRect root{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return root;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
  if (!monitors) return root;
  TRect found = root;
  for (int i = count - 1; i >= 0; --i) {  // the primary, else the first
    const XRRMonitorInfo& m = monitors[i];
    if (m.primary || i == 0) found = {m.x, m.y, m.x + m.width, m.y + m.height};
    if (m.primary) break;
  }
  XRRFreeMonitors(monitors);
  return Intersect(found, root).IsEmpty() ? root : found;
}

namespace {

// Catches the X errors of the requests between its construction and Sync;
// the previous handler is back afterwards.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    caught_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::Handler);
  }
  ~ErrorTrap() { XSetErrorHandler(previous_); }
  // True if no error arrived.
  bool Sync() {
    XSync(display_, False);
    return caught_ == 0;
  }

 private:
  static int Handler(Display*, XErrorEvent* e) {
    caught_ = e->error_code;
    return 0;
  }
  static inline int caught_ = 0;
  Display* display_;
  XErrorHandler previous_;
};

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// Reads through a shared memory segment, removed as soon as both sides hold
// it, so nothing outlives the process.
class SharedImage {
 public:
  SharedImage(Display* display, Visual* visual, int depth, int width, int height)
      : display_(display) {
    image_.reset(XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &info_,
                                 unsigned(width), unsigned(height)));
    if (!image_) return;
    info_.shmid =
        shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    void* address = shmat(info_.shmid, nullptr, 0);
    if (address != reinterpret_cast<void*>(-1)) {
      info_.shmaddr = image_->data = static_cast<char*>(address);
      info_.readOnly = False;
      ErrorTrap trap(display);
      attached_ = XShmAttach(display, &info_) && trap.Sync();
    }
    shmctl(info_.shmid, IPC_RMID, nullptr);
  }
  ~SharedImage() {
    if (attached_) {
      XShmDetach(display_, &info_);
      XSync(display_, False);
    }
    if (info_.shmaddr) shmdt(info_.shmaddr);
    if (image_) image_->data = nullptr;  // not ours to free
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  bool Attached() const { return attached_; }

  // The first rows rows of the root at (x, y), or null if the server would
  // not give them.
  XImage* Read(Window root, int x, int y, int rows) {
    if (!attached_ || rows > image_->height) return nullptr;
    image_->height = rows;
    ErrorTrap trap(display_);
    const bool ok = XShmGetImage(display_, root, image_.get(), x, y, AllPlanes);
    return ok && trap.Sync() ? image_.get() : nullptr;
  }

 private:
  Display* display_;
  XShmSegmentInfo info_{};
  ImagePtr image_;
  bool attached_ = false;
};

// Turns one channel of a pixel value into 8 bits, repeating the bits of a
// narrower channel so that its full scale maps to 255.
class Channel {
 public:
  explicit Channel(unsigned long mask) {
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++shift_;
    int bits = 0;
    while (mask & 1) mask >>= 1, ++bits;
    if (bits > 16) shift_ += bits - 16, bits = 16;
    scale_.resize(size_t(1) << bits);
    for (uint32_t v = 0; v < scale_.size(); ++v) {
      uint32_t out = 0;  // v's bits repeated from the top down to 8 bits
      for (int filled = 0; filled < 8; filled += bits)
        out |= bits >= 8 ? v >> (bits - 8) : (v << (8 - bits)) >> filled;
      scale_[v] = uint8_t(out);
    }
    mask_ = uint32_t(scale_.size() - 1);
  }
  uint8_t operator()(uint32_t pixel) const {
    return scale_.empty() ? 0 : scale_[(pixel >> shift_) & mask_];
  }

 private:
  int shift_ = 0;
  uint32_t mask_ = 0;
  std::vector<uint8_t> scale_;
};

uint32_t PixelAt(const XImage* image, const uint8_t* row, int x) {
  const int bpp = image->bits_per_pixel;
  if (bpp < 8) {  // packed pixels
    const int bit = x * bpp,
              shift = image->bitmap_bit_order == LSBFirst ? bit % 8 : 8 - bpp - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << bpp) - 1);
  }
  const int bytes = bpp / 8;
  const uint8_t* p = row + x * bytes;
  uint32_t v = 0;
  if (image->byte_order == LSBFirst)
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  else
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Colour-mapped visuals: the colour of every pixel value, from the colormap.
std::vector<std::array<uint8_t, 3>> Palette(Display* display, int depth) {
  const int screen = DefaultScreen(display);
  std::vector<XColor> colors(size_t(1) << depth);
  for (size_t i = 0; i < colors.size(); ++i) colors[i].pixel = i;
  XQueryColors(display, DefaultColormap(display, screen), colors.data(), int(colors.size()));
  std::vector<std::array<uint8_t, 3>> bgr(colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    bgr[i] = {uint8_t(colors[i].blue >> 8), uint8_t(colors[i].green >> 8),
              uint8_t(colors[i].red >> 8)};
  return bgr;
}

// Turns the screen's pixels into blue, green, red bytes. Built once per
// copy: the channel tables and the colormap are the same for every strip.
class Decoder {
 public:
  Decoder(Display* display, Visual* visual, int depth)
      : masked_(visual->c_class == TrueColor || visual->c_class == DirectColor),
        red_(visual->red_mask),
        green_(visual->green_mask),
        blue_(visual->blue_mask) {
    if (masked_) return;
    if (depth > 12) throw std::runtime_error("The screen's colour format is not supported");
    palette_ = Palette(display, depth);
  }

  // from's rows into image at (destX, destY).
  void Convert(const XImage* from, Image24& image, int32_t destX, int32_t destY) const {
    const int w = from->width;
    const bool plain32 = masked_ && from->bits_per_pixel == 32 && from->byte_order == LSBFirst &&
                         from->red_mask == 0xFF0000 && from->green_mask == 0xFF00 &&
                         from->blue_mask == 0xFF;
    for (int y = 0; y < from->height; ++y) {
      const auto* src =
          reinterpret_cast<const uint8_t*>(from->data) + size_t(y) * size_t(from->bytes_per_line);
      uint8_t* dst = image.ReplacePixels(destY + y, destX, destX + w);
      if (plain32) {  // bytes blue, green, red, unused
        for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
      } else if (masked_) {
        for (int x = 0; x < w; ++x) {
          const uint32_t p = PixelAt(from, src, x);
          dst[3 * x] = blue_(p), dst[3 * x + 1] = green_(p), dst[3 * x + 2] = red_(p);
        }
      } else {
        for (int x = 0; x < w; ++x)
          std::memcpy(dst + 3 * x, palette_[PixelAt(from, src, x)].data(), 3);
      }
    }
  }

 private:
  bool masked_;
  Channel red_, green_, blue_;
  std::vector<std::array<uint8_t, 3>> palette_;
};

bool WaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::strcmp(type, "wayland") == 0) || (wayland && *wayland);
}

bool AllBlack(const Image24& image, const TRect& r) {
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* row = image.ScanLine(y) + 3 * size_t(r.Left);
    for (size_t i = 0; i < 3 * size_t(r.Width()); ++i)
      if (row[i]) return false;
  }
  return true;
}

[[noreturn]] void CannotRead() {
  if (WaylandSession())
    throw std::runtime_error(
        "The screen cannot be read: this is a Wayland session, which does not show its desktop to "
        "X11 programs. Log in to an X11 session to use Tivona");
  throw std::runtime_error("The screen cannot be read");
}

}  // namespace

void ReadRoot(Display* display, const TRect& source, Image24& image, int32_t destX, int32_t destY) {
  const TRect dest{destX, destY, destX + source.Width(), destY + source.Height()};
  if (source.IsEmpty() || !TRect{0, 0, image.Width(), image.Height()}.Contains(dest)) CannotRead();
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);

  // The screen comes in strips of a few megabytes through one segment used
  // again and again: fresh memory is slow to touch, and a segment the size of
  // the screen would double what the copy needs.
  const int width = source.Width(), height = source.Height();
  const int strip = std::clamp((4 << 20) / (width * 4), 1, height);
  const Decoder decoder(display, visual, depth);
  std::unique_ptr<SharedImage> shared;
  if (XShmQueryExtension(display)) {
    shared = std::make_unique<SharedImage>(display, visual, depth, width, strip);
    if (!shared->Attached()) shared.reset();
  }
  for (int row = 0; row < height; row += strip) {
    const int rows = std::min(strip, height - row);
    XImage* pixels = shared ? shared->Read(root, source.Left, source.Top + row, rows) : nullptr;
    ImagePtr plain;
    if (!pixels) {
      ErrorTrap trap(display);
      plain.reset(XGetImage(display, root, source.Left, source.Top + row, unsigned(width),
                            unsigned(rows), AllPlanes, ZPixmap));
      if (!trap.Sync() || !plain) CannotRead();
      pixels = plain.get();
    }
    decoder.Convert(pixels, image, destX, destY + row);
  }
  // An X11 program in a Wayland session reads black where the desktop is.
  if (WaylandSession() && AllBlack(image, dest)) CannotRead();
}
