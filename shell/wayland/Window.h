// A form's window on Wayland: one full-screen xdg_toplevel on the output that
// was copied.
//
// A frame is a background of one colour with one picture drawn over it, and
// the window shows it that way where the compositor allows (wl_subcompositor
// and wp_viewporter, which the desktops have): its own surface holds one
// pixel of the background's colour, stretched over the window by the
// compositor, and a subsurface above it the picture's drawn part, the spot. A
// move sends only the spot's pixels, and no full-screen buffer exists at all.
// Paints that are not of that kind, or a compositor without those protocols,
// get whole frames in full-screen shared-memory buffers, each keeping the
// frame it last held so a paint sends and damages only what changed (the
// retained canvas); a second one is made only while the compositor still
// holds the first.
//
// The window's pixels are the output's physical pixels at any scale: where
// the compositor has viewports, buffers are made at the window's size in
// physical pixels and shown at its size in logical units, the ratio between
// the two being the compositor's preferred fractional scale where it says one
// (wp_fractional_scale_v1), else that of the output's pixels to its logical
// size (xdg-output); without viewports, at the output's whole scale.
//
// Drawing is paced by the compositor's frame callbacks: a repaint asked for
// while a frame is on its way waits for it and then draws the latest state,
// so a flood of moves never builds a backlog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"
#include "Connection.h"
#include "Cursor.h"
#include "Forms.h"
#include "Keys.h"
#include "RetainedCanvas.h"
#include "SharedBuffer.h"

class TWaylandWindow : public TNativeWindow, private TRetainedCanvas {
 public:
  // Creates the window full screen on output, titled title.
  TWaylandWindow(TWaylandConnection& connection, TWaylandOutput& output, TForm& form,
                 const std::string& title, bool pointer_visible);
  // Waits for the compositor to place the window. Throws with the user's
  // message on failure (or TSessionEnd); the window is then for destroying.
  void AwaitPlacement();
  ~TWaylandWindow() override;
  TWaylandWindow(const TWaylandWindow&) = delete;
  TWaylandWindow& operator=(const TWaylandWindow&) = delete;

  void Repaint() override;
  void SetPointerVisible(bool visible);
  // Moves are gathered while events are read, and the form hears of the
  // latest once nothing more waits (or before a button or key that came
  // after it): the program keeps up with any rate of moves, and the
  // compositor never has to drop it for reading too slowly.
  bool MovePending() const { return move_pending_; }
  void DeliverMove();
  xdg_toplevel* Toplevel() const { return toplevel_; }

 private:
  struct TPaintBuffer {
    std::unique_ptr<TSharedBuffer> pixels;
    TBuffer retained;
    bool busy = false;  // the compositor holds it
    bool zero = true;   // untouched: every pixel is still the black of fresh memory
  };

  // A paint as the form made it, kept to choose how to show it.
  struct TPaintOp {
    bool fill;
    TRect rect;
    TColor colour;
    int32_t x, y;
    const Image24* image;
  };
  class TRecorder : public TCanvas {
   public:
    void FillRect(const TRect& r) override { ops.push_back({true, r, BrushColor, 0, 0, nullptr}); }
    void Draw(int32_t x, int32_t y, const Image24* image) override {
      ops.push_back({false, {}, 0, x, y, image});
    }
    std::vector<TPaintOp> ops;
  };
  // A buffer of the picture layer: memory for pictures up to its size, and
  // the one made from it that the compositor may hold.
  struct TLayerBuffer {
    std::unique_ptr<TSharedPool> pool;
    wl_buffer* buffer = nullptr;
    bool busy = false;
  };

  void Draw();
  // Stops waiting for the frame on its way (the window is reconfigured or
  // goes).
  void ForgetFrame();
  // Whether the paint is a background of one colour (fills of the whole
  // client area) with at most one picture covering it (drawn at the origin);
  // then which.
  bool Layered(const std::vector<TPaintOp>& ops, TColor& background, const Image24*& picture) const;
  // Each false if no buffer is free; changed says whether anything needs
  // committing.
  bool ShowLayers(TColor background, const Image24* picture, bool& changed);
  bool ShowFull(const std::vector<TPaintOp>& ops, bool& changed);
  void Damage(wl_surface* surface, const TRect& r);
  TPaintBuffer* FreeBuffer();
  void Fill(const TRect& r, TColor colour) override;
  void Put(const Image24& image, const TRect& r, int32_t x, int32_t y) override;
  void ApplyCursor();
  // The window's size in physical pixels for its size in logical units, and
  // a pointer position in logical units as the physical pixel it is on.
  void Resize();
  int32_t ToPhysical(int32_t logical) const;
  int32_t PointerPixel(wl_fixed_t logical) const;

  // Listeners.
  static const xdg_surface_listener surface_listener_;
  static const xdg_toplevel_listener toplevel_listener_;
  static const wl_callback_listener frame_listener_;
  static const wl_buffer_listener buffer_listener_;
  static const wl_buffer_listener layer_buffer_listener_;
  static const wl_pointer_listener pointer_listener_;
  static const wl_keyboard_listener keyboard_listener_;
  static void OnConfigure(void* data, xdg_surface* surface, uint32_t serial);
  static void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                                  wl_array*);
  static void OnClose(void* data, xdg_toplevel*);
  static void OnFrameDone(void* data, wl_callback* callback, uint32_t);
  static void OnRelease(void* data, wl_buffer* buffer);
  static void OnLayerRelease(void* data, wl_buffer* buffer);
  static const wp_fractional_scale_v1_listener fractional_listener_;
  static void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale);
  void OnCapabilities(uint32_t capabilities);
  static void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y);
  static void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*);
  static void OnMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y);
  static void OnButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                       uint32_t state);
  static void OnKeymap(void* data, wl_keyboard*, uint32_t format, int fd, uint32_t size);
  static void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state);
  static void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group);

  TWaylandConnection& connection_;
  TWaylandOutput& output_;
  TForm& form_;
  int32_t scale_ = 1;  // the output's whole scale: the buffers' where there are no viewports
  TScaleRatio ratio_;  // physical pixels for logical units
  wp_fractional_scale_v1* fractional_ = nullptr;
  uint32_t preferred_120ths_ = 0;  // the compositor's preferred scale, once it says one
  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  TRect client_;                     // the buffers' size, in physical pixels
  TRect logical_;                    // the window's size, in logical units
  std::optional<TRect> configured_;  // the size the compositor asked for (logical), once it has
  wl_callback* frame_ = nullptr;     // a frame is on its way: draw when it is done
  bool dirty_ = false;               // something to draw at the next frame
  bool ack_pending_ = false;         // a configure waits for a commit
  TPaintBuffer buffers_[2];          // whole frames, where layers will not do
  // The layers: the window's surface shows one colour stretched over it, a
  // subsurface above it the picture's drawn part.
  wp_viewport* viewport_ = nullptr;  // the window's: buffers in physical pixels shown at logical_
  wl_surface* layer_surface_ = nullptr;
  wp_viewport* layer_viewport_ = nullptr;
  wl_subsurface* layer_ = nullptr;
  std::unique_ptr<TSharedBuffer> background_;
  TColor background_colour_ = 0;
  bool full_shown_ = true;  // the window's surface shows a whole frame (or nothing yet)
  TLayerBuffer layer_buffers_[3];
  TRecorder paint_;  // the last paint, kept so that a move allocates nothing here
  bool layer_shown_ = false;
  TRect layer_rect_;
  const Image24* layer_image_ = nullptr;
  uint64_t layer_generation_ = 0;
  TPaintBuffer* target_ = nullptr;  // during a paint
  TRect damage_;
  // Input.
  bool pointer_visible_;
  std::unique_ptr<TArrowCursor> arrow_;  // made the first time the pointer shows
  uint32_t enter_serial_ = 0;
  bool pointer_inside_ = false;
  bool move_pending_ = false;
  int32_t pointer_x_ = 0, pointer_y_ = 0;
  // The window's surface has the keyboard: the seat's keys go to every
  // keyboard of the program, also those typed into the error box.
  bool keyboard_focus_ = false;
  TWaylandKeys keys_;
};
