#include "Window.h"

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Layers.h"
#include "PixelRows.h"
#include "Texts.h"

namespace {

// The application's identity, as its desktop entry is named.
constexpr char AppId[] = "org.tivona.Tivona";

// TColor is 0x00BBGGRR; the buffers' pixels are 0x00RRGGBB.
uint32_t Pixel(TColor colour) {
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

}  // namespace

const xdg_surface_listener TWaylandWindow::surface_listener_ = {OnConfigure};
// xdg_wm_base is bound at version 2 and wl_seat at 5: no later events come.
const xdg_toplevel_listener TWaylandWindow::toplevel_listener_ = {OnToplevelConfigure, OnClose,
                                                                  nullptr, nullptr};
const wl_callback_listener TWaylandWindow::frame_listener_ = {OnFrameDone};
const wl_buffer_listener TWaylandWindow::buffer_listener_ = {OnRelease};
const wl_buffer_listener TWaylandWindow::layer_buffer_listener_ = {OnLayerRelease};
const wp_fractional_scale_v1_listener TWaylandWindow::fractional_listener_ = {OnPreferredScale};
const wl_pointer_listener TWaylandWindow::pointer_listener_ = {
    OnPointerEnter,
    OnPointerLeave,
    OnMotion,
    OnButton,
    [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},  // axis
    [](void*, wl_pointer*) {},                                  // frame
    [](void*, wl_pointer*, uint32_t) {},                        // axis source
    [](void*, wl_pointer*, uint32_t, uint32_t) {},              // axis stop
    [](void*, wl_pointer*, uint32_t, int32_t) {},               // axis discrete
    nullptr,
};
const wl_keyboard_listener TWaylandWindow::keyboard_listener_ = {
    OnKeymap,
    // enter: keys held are no presses
    [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
      auto* self = static_cast<TWaylandWindow*>(data);
      self->keyboard_focus_ = surface == self->surface_;
    },
    [](void* data, wl_keyboard*, uint32_t, wl_surface* surface) {  // leave
      auto* self = static_cast<TWaylandWindow*>(data);
      if (surface == self->surface_) self->keyboard_focus_ = false;
    },
    OnKey, OnModifiers,
    [](void*, wl_keyboard*, int32_t, int32_t) {},  // repeat: a repeated key types again, no matter
};

TWaylandWindow::TWaylandWindow(TWaylandConnection& connection, TWaylandOutput& output, TForm& form,
                               const std::string& title, bool pointer_visible)
    : connection_(connection),
      output_(output),
      form_(form),
      scale_(output.scale),
      pointer_visible_(pointer_visible) {
  surface_ = wl_compositor_create_surface(connection.compositor);
  if (connection.viewporter) {
    // Buffers in physical pixels, shown at the window's logical size: the
    // pixels are the copy's one to one at any scale the compositor renders
    // exactly.
    viewport_ = wp_viewporter_get_viewport(connection.viewporter, surface_);
    if (connection.fractional_scale) {
      fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(connection.fractional_scale,
                                                                        surface_);
      wp_fractional_scale_v1_add_listener(fractional_, &fractional_listener_, this);
    }
  } else if (connection.compositor_version >= 3) {
    // At a whole scale the buffers have the output's physical size.
    wl_surface_set_buffer_scale(surface_, scale_);
  } else {
    scale_ = 1;
  }
  ratio_ = viewport_ ? output.Ratio() : TScaleRatio{scale_, 1};
  // The frame as a background of one colour and the picture above it, where
  // the compositor allows: no full-screen buffer at all.
  if (LayersAvailable(connection) && viewport_) {
    layer_surface_ = wl_compositor_create_surface(connection.compositor);
    layer_viewport_ = wp_viewporter_get_viewport(connection.viewporter, layer_surface_);
    wl_region* nothing = wl_compositor_create_region(connection.compositor);
    wl_surface_set_input_region(layer_surface_, nothing);  // the pointer is the window's
    wl_region_destroy(nothing);
    layer_ = wl_subcompositor_get_subsurface(connection.subcompositor, layer_surface_, surface_);
  }
  xdg_surface_ = xdg_wm_base_get_xdg_surface(connection.wm_base, surface_);
  xdg_surface_add_listener(xdg_surface_, &surface_listener_, this);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &toplevel_listener_, this);
  xdg_toplevel_set_title(toplevel_, title.c_str());
  xdg_toplevel_set_app_id(toplevel_, AppId);
  xdg_toplevel_set_fullscreen(toplevel_, output.output);
  wl_surface_commit(surface_);
  connection.on_seat_capabilities = [this](uint32_t capabilities) { OnCapabilities(capabilities); };
  OnCapabilities(connection.seat_capabilities);
}

void TWaylandWindow::AwaitPlacement() {
  // The compositor places the window and says how big it is; the first
  // frame (black) goes with the answer.
  if (!connection_.DispatchUntil([&] { return configured_.has_value(); }, WaylandAnswerLimit))
    throw std::runtime_error(Texts::WindowNotMade);
}

TWaylandWindow::~TWaylandWindow() {
  connection_.on_seat_capabilities = nullptr;
  arrow_.reset();
  ForgetFrame();
  if (pointer_) wl_pointer_release(pointer_);
  if (keyboard_) wl_keyboard_release(keyboard_);
  for (TPaintBuffer& buffer : buffers_) buffer.pixels.reset();
  for (TLayerBuffer& buffer : layer_buffers_)
    if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
  if (layer_) wl_subsurface_destroy(layer_);
  if (layer_viewport_) wp_viewport_destroy(layer_viewport_);
  if (layer_surface_) wl_surface_destroy(layer_surface_);
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
  if (viewport_) wp_viewport_destroy(viewport_);
  background_.reset();
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdg_surface_) xdg_surface_destroy(xdg_surface_);
  if (surface_) wl_surface_destroy(surface_);
  wl_display_flush(connection_.display);
}

void TWaylandWindow::ForgetFrame() {
  if (frame_) wl_callback_destroy(frame_);
  frame_ = nullptr;
}

void TWaylandWindow::Repaint() {
  dirty_ = true;
  if (!frame_) Draw();
}

void TWaylandWindow::Draw() {
  if (!configured_) return;
  TRecorder& paint = paint_;
  paint.ops.clear();
  form_.DoPaint(paint);
  TColor background = clBlack;
  const Image24* picture = nullptr;
  bool changed = false;
  const bool shown = Layered(paint.ops, background, picture)
                         ? ShowLayers(background, picture, changed)
                         : ShowFull(paint.ops, changed);
  if (!shown) return;  // drawn when the compositor gives a buffer back
  dirty_ = false;
  if (!changed && !ack_pending_) return;
  ack_pending_ = false;
  frame_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frame_, &frame_listener_, this);
  wl_surface_commit(surface_);
  wl_display_flush(connection_.display);
}

void TWaylandWindow::Damage(wl_surface* surface, const TRect& r) {
  if (connection_.compositor_version >= 4) {
    wl_surface_damage_buffer(surface, r.Left, r.Top, r.Width(), r.Height());
  } else if (viewport_) {  // buffer and surface units differ by a fraction: all of it
    wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
  } else {  // in the surface's units, rounded out
    wl_surface_damage(surface, r.Left / scale_, r.Top / scale_,
                      (r.Right + scale_ - 1) / scale_ - r.Left / scale_,
                      (r.Bottom + scale_ - 1) / scale_ - r.Top / scale_);
  }
}

bool TWaylandWindow::Layered(const std::vector<TPaintOp>& ops, TColor& background,
                             const Image24*& picture) const {
  if (!layer_) return false;
  for (const TPaintOp& op : ops) {
    if (op.fill) {
      if (Intersect(op.rect, client_) != client_) return false;
      background = op.colour;
      picture = nullptr;
    } else if (op.image) {
      if (op.x != 0 || op.y != 0 || op.image->Width() < client_.Width() ||
          op.image->Height() < client_.Height())
        return false;
      background = op.image->FillColour();
      picture = op.image;
    }
  }
  return true;
}

bool TWaylandWindow::ShowLayers(TColor background, const Image24* picture, bool& changed) {
  if (full_shown_ || !background_ || background != background_colour_) {
    if (!background_ || background != background_colour_) {
      // One pixel stretched over the window by the compositor: the middle one
      // of three by three, so that a compositor filtering at the edges (sway
      // does) blends it with its own colour and not with nothing, which
      // would let the desktop show through the window's last row.
      background_ =
          std::make_unique<TSharedBuffer>(connection_.shm, 3, 3, 12, WL_SHM_FORMAT_XRGB8888);
      std::fill_n(reinterpret_cast<uint32_t*>(background_->Bytes()), 9, Pixel(background));
      background_colour_ = background;
    }
    wl_surface_attach(surface_, background_->Buffer(), 0, 0);
    const wl_fixed_t one = wl_fixed_from_int(1);
    wp_viewport_set_source(viewport_, one, one, one, one);
    Damage(surface_, {0, 0, 3, 3});
    full_shown_ = false;
    changed = true;
  }
  TRect drawn = picture ? Intersect(picture->Drawn(), client_) : TRect{};
  if (drawn.IsEmpty()) {
    if (layer_shown_) {
      wl_surface_attach(layer_surface_, nullptr, 0, 0);
      wl_surface_commit(layer_surface_);
      layer_shown_ = false;
      changed = true;
    }
    return true;
  }
  // Whole runs of the pixels that make whole logical units (3 at a scale of
  // 1.5), so that the picture lands on physical pixels; what it takes in
  // beyond what was drawn holds the background's colour.
  const int32_t s = ratio_.physical;
  drawn = Intersect({drawn.Left / s * s, drawn.Top / s * s, (drawn.Right + s - 1) / s * s,
                     (drawn.Bottom + s - 1) / s * s},
                    client_);
  const uint64_t generation = picture->ChangesSince(layer_generation_).Generation;
  if (layer_shown_ && picture == layer_image_ && generation == layer_generation_ &&
      drawn == layer_rect_)
    return true;
  const size_t bytes = size_t(drawn.Width()) * size_t(drawn.Height()) * 4;
  TLayerBuffer* buffer = nullptr;
  for (TLayerBuffer& b : layer_buffers_)
    if (!b.busy && b.pool && b.pool->Size() >= bytes) buffer = &b;
  for (TLayerBuffer& b : layer_buffers_)
    if (!buffer && !b.busy) {
      b.pool = std::make_unique<TSharedPool>(connection_.shm, bytes);
      buffer = &b;
    }
  if (!buffer) return false;
  uint32_t* pixels = buffer->pool->Pixels();
  for (int32_t row = drawn.Top; row < drawn.Bottom; ++row)
    BgrTo32(picture->ScanLine(row) + size_t(drawn.Left) * Image24::BytesPerPixel,
            pixels + size_t(row - drawn.Top) * size_t(drawn.Width()), drawn.Width(), 0);
  buffer->buffer = buffer->pool->Make(drawn.Width(), drawn.Height());
  wl_buffer_add_listener(buffer->buffer, &layer_buffer_listener_, this);
  buffer->busy = true;
  wl_surface_attach(layer_surface_, buffer->buffer, 0, 0);
  Damage(layer_surface_, {0, 0, drawn.Width(), drawn.Height()});
  // Its logical size rounded up where the window's edge cuts a run short.
  const int32_t l = ratio_.logical;
  wp_viewport_set_destination(layer_viewport_, (drawn.Width() * l + s - 1) / s,
                              (drawn.Height() * l + s - 1) / s);
  wl_surface_commit(layer_surface_);  // takes effect with the window's commit
  wl_subsurface_set_position(layer_, drawn.Left / s * l, drawn.Top / s * l);
  layer_shown_ = true;
  layer_rect_ = drawn;
  layer_image_ = picture;
  layer_generation_ = generation;
  changed = true;
  return true;
}

bool TWaylandWindow::ShowFull(const std::vector<TPaintOp>& ops, bool& changed) {
  TPaintBuffer* buffer = FreeBuffer();
  if (!buffer) return false;
  target_ = buffer;
  damage_ = {};
  StartPaint(client_, form_.DoubleBuffered, buffer->retained);
  for (const TPaintOp& op : ops) {
    if (op.fill) {
      BrushColor = op.colour;
      TRetainedCanvas::FillRect(op.rect);
    } else {
      TRetainedCanvas::Draw(op.x, op.y, op.image);
    }
  }
  FinishPaint();
  target_ = nullptr;
  if (!full_shown_) {  // the layers go
    if (layer_shown_) {
      wl_surface_attach(layer_surface_, nullptr, 0, 0);
      wl_surface_commit(layer_surface_);
      layer_shown_ = false;
    }
    if (viewport_) {  // the whole buffer
      const wl_fixed_t unset = wl_fixed_from_int(-1);
      wp_viewport_set_source(viewport_, unset, unset, unset, unset);
    }
    damage_ = client_;
  }
  if (damage_.IsEmpty()) return true;
  wl_surface_attach(surface_, buffer->pixels->Buffer(), 0, 0);
  Damage(surface_, damage_);
  buffer->busy = true;
  full_shown_ = true;
  changed = true;
  return true;
}

TWaylandWindow::TPaintBuffer* TWaylandWindow::FreeBuffer() {
  for (TPaintBuffer& buffer : buffers_)
    if (buffer.pixels && !buffer.busy) return &buffer;
  for (TPaintBuffer& buffer : buffers_)
    if (!buffer.pixels) {
      buffer.pixels =
          std::make_unique<TSharedBuffer>(connection_.shm, client_.Width(), client_.Height(),
                                          client_.Width() * 4, WL_SHM_FORMAT_XRGB8888);
      wl_buffer_add_listener(buffer.pixels->Buffer(), &buffer_listener_, this);
      buffer.retained = {};
      buffer.busy = false;
      return &buffer;
    }
  return nullptr;
}

void TWaylandWindow::Fill(const TRect& r, TColor colour) {
  const uint32_t pixel = Pixel(colour);
  damage_ = Union(damage_, r);
  // New memory reads as zeros, black: a black fill there need not touch it
  // (at 4K that is 33 MB written, and made resident, for nothing).
  if (target_->zero && pixel == 0) return;
  target_->zero = false;
  auto* pixels = reinterpret_cast<uint32_t*>(target_->pixels->Bytes());
  for (int32_t row = r.Top; row < r.Bottom; ++row)
    std::fill_n(pixels + size_t(row) * size_t(client_.Width()) + size_t(r.Left), r.Width(), pixel);
}

void TWaylandWindow::Put(const Image24& image, const TRect& r, int32_t x, int32_t y) {
  target_->zero = false;
  auto* pixels = reinterpret_cast<uint32_t*>(target_->pixels->Bytes());
  for (int32_t row = r.Top; row < r.Bottom; ++row)
    BgrTo32(image.ScanLine(row) + size_t(r.Left) * Image24::BytesPerPixel,
            pixels + size_t(row + y) * size_t(client_.Width()) + size_t(r.Left + x), r.Width(), 0);
  damage_ = Union(damage_, {r.Left + x, r.Top + y, r.Right + x, r.Bottom + y});
}

void TWaylandWindow::SetPointerVisible(bool visible) {
  pointer_visible_ = visible;
  ApplyCursor();
}

// The pointer is hidden by setting no image at every enter: the compositor
// shows its own again when the pointer leaves.
void TWaylandWindow::ApplyCursor() {
  if (!pointer_ || !pointer_inside_) return;
  if (pointer_visible_) {
    if (!arrow_) arrow_ = std::make_unique<TArrowCursor>(connection_, scale_);
    arrow_->Show(pointer_, enter_serial_);
  } else {
    wl_pointer_set_cursor(pointer_, enter_serial_, nullptr, 0, 0);
  }
  wl_display_flush(connection_.display);
}

void TWaylandWindow::OnConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* self = static_cast<TWaylandWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  if (!self->configured_) self->configured_ = TRect{};
  self->Resize();
  // The acknowledgement takes effect with the next commit, drawn now.
  self->ack_pending_ = true;
  self->ForgetFrame();
  self->Draw();
}

void TWaylandWindow::OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                         wl_array*) {
  auto* self = static_cast<TWaylandWindow*>(data);
  self->configured_ = TRect{0, 0, width, height};
}

void TWaylandWindow::OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  auto* self = static_cast<TWaylandWindow*>(data);
  self->preferred_120ths_ = scale;
  if (!self->configured_) return;  // the first configure sizes the window
  self->Resize();
  self->dirty_ = true;
  if (!self->frame_) self->Draw();
}

void TWaylandWindow::Resize() {
  if (viewport_) ratio_ = output_.Ratio(preferred_120ths_);
  // No size yet (0 x 0): the window chooses, and it covers the output.
  TRect logical = configured_.value_or(TRect{});
  if (logical.IsEmpty()) {
    const TRect pixels = output_.Pixels();
    const auto units = [&](int32_t p) {
      return (p * ratio_.logical + ratio_.physical - 1) / ratio_.physical;
    };
    logical = {0, 0, units(pixels.Width()), units(pixels.Height())};
  }
  const TRect client{0, 0, ToPhysical(logical.Width()), ToPhysical(logical.Height())};
  if (logical == logical_ && client == client_) return;
  for (TPaintBuffer& buffer : buffers_) buffer = {};
  logical_ = logical;
  client_ = client;
  if (viewport_) wp_viewport_set_destination(viewport_, logical.Width(), logical.Height());
  full_shown_ = true;  // the background is stretched anew
  layer_shown_ = false;
}

int32_t TWaylandWindow::ToPhysical(int32_t logical) const {
  return int32_t(int64_t(logical) * ratio_.physical / ratio_.logical);
}

int32_t TWaylandWindow::PointerPixel(wl_fixed_t logical) const {
  return int32_t(std::floor(wl_fixed_to_double(logical) * ratio_.physical / ratio_.logical));
}

void TWaylandWindow::OnClose(void* data, xdg_toplevel*) {
  static_cast<TWaylandWindow*>(data)->form_.DoCloseRequest();
}

void TWaylandWindow::OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* self = static_cast<TWaylandWindow*>(data);
  wl_callback_destroy(callback);
  self->frame_ = nullptr;
  if (self->dirty_ || self->ack_pending_) self->Draw();
}

void TWaylandWindow::OnRelease(void* data, wl_buffer* released) {
  auto* self = static_cast<TWaylandWindow*>(data);
  for (TPaintBuffer& buffer : self->buffers_)
    if (buffer.pixels && buffer.pixels->Buffer() == released) buffer.busy = false;
  if ((self->dirty_ || self->ack_pending_) && !self->frame_) self->Draw();
}

void TWaylandWindow::OnLayerRelease(void* data, wl_buffer* released) {
  auto* self = static_cast<TWaylandWindow*>(data);
  for (TLayerBuffer& buffer : self->layer_buffers_)
    if (buffer.buffer == released) {
      wl_buffer_destroy(released);  // made for one picture
      buffer.buffer = nullptr;
      buffer.busy = false;
    }
  if ((self->dirty_ || self->ack_pending_) && !self->frame_) self->Draw();
}

void TWaylandWindow::OnCapabilities(uint32_t capabilities) {
  FollowSeat(connection_.seat, capabilities, this, pointer_, pointer_listener_, keyboard_,
             keyboard_listener_);
  if (!pointer_) pointer_inside_ = false;
}

void TWaylandWindow::OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                                    wl_fixed_t x, wl_fixed_t y) {
  auto* self = static_cast<TWaylandWindow*>(data);
  if (surface != self->surface_) return;
  self->enter_serial_ = serial;
  self->pointer_inside_ = true;
  self->pointer_x_ = self->PointerPixel(x);
  self->pointer_y_ = self->PointerPixel(y);
  self->ApplyCursor();
  // The motion that brings the pointer in is reported as the enter alone.
  self->move_pending_ = true;
}

void TWaylandWindow::OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
  auto* self = static_cast<TWaylandWindow*>(data);
  self->pointer_inside_ = false;
  self->form_.DoPointerLost();  // the button is no longer the window's
}

void TWaylandWindow::OnMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  auto* self = static_cast<TWaylandWindow*>(data);
  self->pointer_x_ = self->PointerPixel(x);
  self->pointer_y_ = self->PointerPixel(y);
  self->move_pending_ = true;
}

void TWaylandWindow::DeliverMove() {
  if (!move_pending_) return;
  move_pending_ = false;
  form_.DoMouseMove(0, pointer_x_, pointer_y_);
}

void TWaylandWindow::OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                              uint32_t state) {
  auto* self = static_cast<TWaylandWindow*>(data);
  self->DeliverMove();  // what happened first reaches the form first
  if (button != BTN_LEFT) return;
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
    self->form_.DoLeftPress();
    return;
  }
  const TRect& c = self->client_;
  const bool inside = self->pointer_x_ >= c.Left && self->pointer_y_ >= c.Top &&
                      self->pointer_x_ < c.Right && self->pointer_y_ < c.Bottom;
  self->form_.DoLeftRelease(inside);
}

void TWaylandWindow::OnKeymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size) {
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  static_cast<TWaylandWindow*>(data)->keys_.Keymap(fd, size);
}

void TWaylandWindow::OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
                           uint32_t state) {
  auto* self = static_cast<TWaylandWindow*>(data);
  self->DeliverMove();
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self->keyboard_focus_) return;
  self->form_.DoKey(self->keys_.Press(key));
}

void TWaylandWindow::OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                                 uint32_t latched, uint32_t locked, uint32_t group) {
  static_cast<TWaylandWindow*>(data)->keys_.Modifiers(depressed, latched, locked, group);
}
