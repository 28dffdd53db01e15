#include "Connection.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

TRect TWaylandOutput::Pixels() const {
  const bool turned = transform % 2 == 1;  // 90 or 270 degrees, flipped or not
  return {0, 0, turned ? height : width, turned ? width : height};
}

// The desktop shows the mode's picture turned a quarter clockwise as many
// times as the transform says, then, for the flipped transforms, flipped
// left to right; undone here step by step from what is shown.
TWaylandOutput::TModePixel TWaylandOutput::ModePixel(int32_t x, int32_t y) const {
  const TRect shown = Pixels();
  int32_t w = shown.Width(), h = shown.Height();  // the picture as it was before each step
  if (transform & 4) x = w - 1 - x;
  for (int quarter = transform & 3; quarter > 0; --quarter) {
    // A quarter clockwise took (x, y) of a picture w wide from (y, w - 1 - x)
    // of one h wide and w high.
    const int32_t before = x;
    x = y, y = w - 1 - before;
    std::swap(w, h);
  }
  return {x, y};
}

TScaleRatio TWaylandOutput::Ratio(uint32_t preferred_120ths) const {
  TScaleRatio r{scale, 1};
  if (preferred_120ths > 0)
    r = {int32_t(preferred_120ths), 120};
  else if (logical_width > 0 && logical_height > 0)
    r = {Pixels().Width(), logical_width};
  const int32_t common = std::gcd(r.physical, r.logical);
  return {r.physical / common, r.logical / common};
}

namespace {

void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* output = static_cast<TWaylandOutput*>(data);
  output->width = width;
  output->height = height;
}

// A change after the first description is told; the same description sent
// again is none.
void OutputDone(void* data, wl_output*) {
  auto* output = static_cast<TWaylandOutput*>(data);
  const TWaylandOutput::TGeometry now{output->width,         output->height,
                                      output->scale,         output->transform,
                                      output->logical_width, output->logical_height};
  const bool changed = output->described && *output->described != now;
  output->described = now;
  if (changed && output->on_change) output->on_change();
}

void XdgOutputPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
void XdgOutputSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* output = static_cast<TWaylandOutput*>(data);
  output->logical_width = width, output->logical_height = height;
}
// wl_output's done follows (xdg-output version 3 leaves its own done
// unsent).
void XdgOutputDone(void*, zxdg_output_v1*) {}
void XdgOutputName(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdg_output_listener = {XdgOutputPosition, XdgOutputSize,
                                                     XdgOutputDone, XdgOutputName, XdgOutputName};

void WatchLogicalSize(TWaylandConnection& c, TWaylandOutput& output) {
  if (!c.xdg_outputs || output.xdg_output) return;
  output.xdg_output = zxdg_output_manager_v1_get_xdg_output(c.xdg_outputs, output.output);
  zxdg_output_v1_add_listener(output.xdg_output, &xdg_output_listener, &output);
}

void OutputScale(void* data, wl_output*, int32_t factor) {
  static_cast<TWaylandOutput*>(data)->scale = std::max(factor, 1);
}

void OutputGeometryTransform(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t,
                             int32_t, const char*, const char*, int32_t transform) {
  auto* output = static_cast<TWaylandOutput*>(data);
  output->x = x, output->y = y;
  output->transform = transform;
}

// Bound at version 2: no names or descriptions come.
const wl_output_listener output_listener = {
    OutputGeometryTransform, OutputMode, OutputDone, OutputScale, nullptr, nullptr};

void SeatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
  auto* c = static_cast<TWaylandConnection*>(data);
  c->seat_capabilities = capabilities;
  if (c->on_seat_capabilities) c->on_seat_capabilities(capabilities);
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {SeatCapabilities, SeatName};

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wm_base_listener = {WmBasePing};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
  auto* c = static_cast<TWaylandConnection*>(data);
  const auto bind = [&](const wl_interface* what, uint32_t highest) {
    return wl_registry_bind(registry, name, what, std::min(version, highest));
  };
  if (!std::strcmp(interface, wl_compositor_interface.name)) {
    c->compositor_version = std::min(version, 4u);
    c->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (!std::strcmp(interface, wl_shm_interface.name)) {
    c->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (!std::strcmp(interface, wl_subcompositor_interface.name)) {
    c->subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
  } else if (!std::strcmp(interface, wp_viewporter_interface.name)) {
    c->viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (!std::strcmp(interface, xdg_wm_base_interface.name)) {
    c->wm_base = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(c->wm_base, &wm_base_listener, nullptr);
  } else if (!std::strcmp(interface, wl_seat_interface.name) && !c->seat) {
    c->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(c->seat, &seat_listener, c);
  } else if (!std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name)) {
    c->screencopy =
        static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3));
  } else if (!std::strcmp(interface, zxdg_output_manager_v1_interface.name)) {
    c->xdg_outputs =
        static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    for (auto& output : c->outputs) WatchLogicalSize(*c, *output);
  } else if (!std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name)) {
    c->fractional_scale = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (!std::strcmp(interface, wl_output_interface.name)) {
    auto output = std::make_unique<TWaylandOutput>();
    output->name = name;
    output->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    wl_output_add_listener(output->output, &output_listener, output.get());
    WatchLogicalSize(*c, *output);
    c->outputs.push_back(std::move(output));
  }
}

void GlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto& outputs = static_cast<TWaylandConnection*>(data)->outputs;
  for (auto& output : outputs)
    if (output->name == name) output->width = output->height = 0;  // gone
}

const wl_registry_listener registry_listener = {Global, GlobalRemove};

}  // namespace

void TWaylandConnection::Open() {
  display = wl_display_connect(nullptr);
  if (!display) throw std::runtime_error("Cannot connect to the Wayland display");
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, this);
  // The globals, then what the outputs tell of themselves.
  if (!Roundtrip() || !Roundtrip()) throw std::runtime_error("The Wayland display does not answer");
  if (!compositor || !shm || !wm_base)
    throw std::runtime_error("The Wayland display offers no windows the program can use");
}

void TWaylandConnection::Close() {
  if (!display) return;
  // The compositor frees its side of everything at the disconnect; the
  // proxies are ours to free.
  for (auto& output : outputs) {
    if (output->xdg_output) zxdg_output_v1_destroy(output->xdg_output);
    wl_output_destroy(output->output);
  }
  outputs.clear();
  if (fractional_scale) wp_fractional_scale_manager_v1_destroy(fractional_scale);
  if (xdg_outputs) zxdg_output_manager_v1_destroy(xdg_outputs);
  fractional_scale = nullptr, xdg_outputs = nullptr;
  if (screencopy) zwlr_screencopy_manager_v1_destroy(screencopy);
  if (seat)
    wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION ? wl_seat_release(seat)
                                                               : wl_seat_destroy(seat);
  if (wm_base) xdg_wm_base_destroy(wm_base);
  if (viewporter) wp_viewporter_destroy(viewporter);
  if (subcompositor) wl_subcompositor_destroy(subcompositor);
  if (shm) wl_shm_destroy(shm);
  if (compositor) wl_compositor_destroy(compositor);
  if (registry) wl_registry_destroy(registry);
  screencopy = nullptr, seat = nullptr, wm_base = nullptr, viewporter = nullptr;
  subcompositor = nullptr, shm = nullptr, compositor = nullptr, registry = nullptr;
  wl_display_disconnect(display);
  display = nullptr;
}

bool TWaylandConnection::Roundtrip() { return wl_display_roundtrip(display) >= 0; }

bool TWaylandConnection::DispatchUntil(const std::function<bool()>& done,
                                       std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (wl_display_dispatch_pending(display) < 0) return false;
    if (done()) break;
    while (wl_display_prepare_read(display) != 0)
      if (wl_display_dispatch_pending(display) < 0) return false;
    wl_display_flush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{wl_display_get_fd(display), POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0) {
      wl_display_cancel_read(display);
      return false;
    }
    if (wl_display_read_events(display) < 0) return false;
  }
  return true;
}

TWaylandOutput* TWaylandConnection::Primary() const {
  for (const auto& output : outputs)
    if (output->width > 0 && output->height > 0) return output.get();
  return nullptr;
}

void FollowSeat(wl_seat* seat, uint32_t capabilities, void* data, wl_pointer*& pointer,
                const wl_pointer_listener& pointer_listener, wl_keyboard*& keyboard,
                const wl_keyboard_listener& keyboard_listener) {
  if (!seat) return;
  const bool has_pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
  if (has_pointer && !pointer) {
    pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer, &pointer_listener, data);
  } else if (!has_pointer && pointer) {
    wl_pointer_release(pointer);
    pointer = nullptr;
  }
  const bool has_keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (has_keyboard && !keyboard) {
    keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard, &keyboard_listener, data);
  } else if (!has_keyboard && keyboard) {
    wl_keyboard_release(keyboard);
    keyboard = nullptr;
  }
}

bool WaylandCompositorAnswers() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  wl_display_disconnect(display);
  return true;
}
