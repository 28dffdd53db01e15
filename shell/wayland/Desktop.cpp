#include "wayland/Desktop.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "Texts.h"
#include "wayland/SharedBuffer.h"

namespace {

// What the compositor says of the frame, in the order it says it.
struct TFrame {
  std::optional<uint32_t> format;  // the shared-memory format offered
  int32_t width = 0, height = 0, stride = 0;
  bool offers_done = false;  // all buffer kinds listed (version 3)
  bool y_invert = false;
  bool ready = false, failed = false;
  std::unique_ptr<TSharedBuffer> pixels;
};

void Buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
            uint32_t stride) {
  auto* f = static_cast<TFrame*>(data);
  f->format = format;
  f->width = int32_t(width), f->height = int32_t(height), f->stride = int32_t(stride);
}
void Flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
  static_cast<TFrame*>(data)->y_invert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void Ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<TFrame*>(data)->ready = true;
}
void Failed(void* data, zwlr_screencopy_frame_v1*) { static_cast<TFrame*>(data)->failed = true; }
void Damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void BufferDone(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<TFrame*>(data)->offers_done = true;
}
const zwlr_screencopy_frame_v1_listener frame_listener = {Buffer, Flags,  Ready,     Failed,
                                                          Damage, Dmabuf, BufferDone};

// Little-endian 32-bit formats: where blue, green and red sit in a pixel's
// four bytes.
struct TLayout {
  int blue, green, red;
};
std::optional<TLayout> LayoutOf(uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
      return TLayout{0, 1, 2};
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
      return TLayout{2, 1, 0};
    default:
      return std::nullopt;
  }
}

// The copy as the user sees the output: the compositor gives the mode's
// picture as it is before the output's transform, so each shown row is read
// along whichever row or column of it the transform took it from.
class TWaylandDesktop : public TDesktopSource {
 public:
  TWaylandDesktop(std::unique_ptr<TSharedBuffer> pixels, TLayout layout, bool y_invert,
                  const TWaylandOutput& output)
      : pixels_(std::move(pixels)), layout_(layout), y_invert_(y_invert), output_(output) {
    output_.width = pixels_->Width(), output_.height = pixels_->Height();
  }

  void CopyRect(Image24& image, const TRect& dest, const TRect& source) override {
    if (dest.Width() != source.Width() || dest.Height() != source.Height())
      throw std::runtime_error(Texts::ScreenOtherSize);
    const TRect within = Intersect(source, output_.Pixels());
    if (within != source) throw std::runtime_error(Texts::ScreenUnreadable);
    for (int32_t row = 0; row < source.Height(); ++row) {
      const int32_t y = source.Top + row;
      const TWaylandOutput::TModePixel first = output_.ModePixel(source.Left, y);
      const TWaylandOutput::TModePixel next = output_.ModePixel(source.Left + 1, y);
      const ptrdiff_t stride = y_invert_ ? -ptrdiff_t(pixels_->Stride()) : pixels_->Stride();
      const ptrdiff_t step = (next.x - first.x) * 4 + (next.y - first.y) * stride;
      const uint8_t* in =
          pixels_->Bytes() +
          size_t(y_invert_ ? pixels_->Height() - 1 - first.y : first.y) * pixels_->Stride() +
          size_t(first.x) * 4;
      uint8_t* out = image.ReplacePixels(dest.Top + row, dest.Left, dest.Right);
      for (int32_t x = 0; x < source.Width(); ++x, in += step, out += 3) {
        out[0] = in[layout_.blue];
        out[1] = in[layout_.green];
        out[2] = in[layout_.red];
      }
    }
  }

 private:
  std::unique_ptr<TSharedBuffer> pixels_;
  TLayout layout_;
  bool y_invert_;
  TWaylandOutput output_;  // its transform, and the mode the copy has
};

}  // namespace

std::unique_ptr<TDesktopSource> OpenWaylandDesktop(TWaylandConnection& c, TWaylandOutput& output) {
  using std::chrono::seconds;
  TFrame frame;
  zwlr_screencopy_frame_v1* request =
      zwlr_screencopy_manager_v1_capture_output(c.screencopy, 0, output.output);  // no pointer
  struct Release {
    zwlr_screencopy_frame_v1* request;
    ~Release() { zwlr_screencopy_frame_v1_destroy(request); }
  } release{request};
  zwlr_screencopy_frame_v1_add_listener(request, &frame_listener, &frame);
  // Version 3 lists every kind of buffer and then says it is done; before,
  // the one shared-memory offer is all there is.
  const bool lists = zwlr_screencopy_frame_v1_get_version(request) >= 3;
  if (!c.DispatchUntil(
          [&] { return frame.failed || (lists ? frame.offers_done : bool(frame.format)); },
          seconds(5)) ||
      frame.failed || !frame.format)
    throw std::runtime_error(Texts::ScreenUnreadable);
  const std::optional<TLayout> layout = LayoutOf(*frame.format);
  if (!layout || frame.stride < frame.width * 4)
    throw std::runtime_error(Texts::PixelFormatUnreadable);
  frame.pixels = std::make_unique<TSharedBuffer>(c.shm, frame.width, frame.height, frame.stride,
                                                 *frame.format);
  zwlr_screencopy_frame_v1_copy(request, frame.pixels->Buffer());
  if (!c.DispatchUntil([&] { return frame.ready || frame.failed; }, seconds(5)) || !frame.ready)
    throw std::runtime_error(Texts::ScreenUnreadable);
  return std::make_unique<TWaylandDesktop>(std::move(frame.pixels), *layout, frame.y_invert,
                                           output);
}
