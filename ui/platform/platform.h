// ui/platform/: what it may include is in README.md here.
//
// The seam between the toolkit and the machine: windows that show finished
// frames, a monotonic clock, a queue of input and window events, and a sound
// output. The SDL backend and the headless test platform implement it;
// nothing above this line knows which one runs.
#pragma once

#include "ui/platform/audio.h"
#include "ui/tree/control.h"
#include "ui/tree/geometry.h"
#include "ui/tree/keys.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui {

class PlatformWindow;

struct PlatformEvent {
    enum class Type { MouseDown, MouseUp, MouseMove, MouseLeave, CloseRequest, Resized, Exposed, Quit, KeyDown, KeyUp, PadDown, PadUp };
    Type type = Type::Exposed;
    PlatformWindow* window = nullptr;
    MouseButton button = MouseButton::Left;
    PointF position; // client coordinates, logical px
    SizeF size;      // Resized: the new client size
    // KeyDown, KeyUp: the window with the keyboard focus.
    Key key = Key::Space;
    KeyModifiers modifiers = KeyModifiers::None;
    bool repeat = false; // the key is held and the system repeats it
    // MouseDown, MouseUp: when it happened on the platform's clock
    // (now_us), which may be well before it is handled; 0 where the
    // platform does not tell.
    uint64_t time_us = 0;
    // PadDown, PadUp: the window the player is looking at (the one with
    // the keyboard focus); controllers have no window of their own.
    PadButton pad = PadButton::A;
};

enum class WindowKind {
    Raster, // shows a 2D frame painted by the toolkit
    View3D, // an OpenGL 3D view that shows a screen-projected 2D layer
};

// How a 3D window is to show its layer's picture.
struct LayerFrame {
    // The layer's box in client coordinates, logical px. Its picture is
    // painted at the window's density and shown one pixel on one device
    // pixel from the box's top-left.
    RectF box;
    // The layer's opacity; 0 (a hidden layer) leaves only the white clear.
    float opacity = 1;
    // Every pixel of the picture is opaque.
    bool opaque = false;
    // The picture's pixels that changed since the last present, in whole
    // picture pixels; empty for all of it.
    std::span<const RectF> damage;
};

// What a 3D view shows, composed in software into `cr` (a target of the
// window's device size): white, then the layer at its box and opacity, one
// picture pixel on one device pixel. The GL view must match it.
void compose_layer_view(cairo_t* cr, cairo_surface_t* layer, const LayerFrame&, float ratio);

struct WindowOptions {
    WindowKind kind = WindowKind::Raster;
    std::string caption;
    int client_width = 384;
    int client_height = 567;
    bool resizable = true;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual void set_caption(const std::string&) = 0;
    virtual void set_client_size(int width, int height) = 0;
    // Shows, raises and activates; the first showing keeps the system's placement.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void set_enabled(bool) = 0;
    // The frame the window system draws around the client area; all zero
    // when it reports none.
    virtual Margins frame_extents() = 0;
    // Device pixels per logical pixel.
    virtual float pixel_ratio() = 0;
    // Raster windows: shows an ARGB32 frame of the client size times
    // pixel_ratio() (device_length of each); only `damage` changed, in the
    // frame's device px, whole (device_pixels of the logical areas), or
    // empty for the whole frame. The window shows the frame's pixels one to
    // one and never scales the damage again.
    virtual void present(cairo_surface_t* frame, std::span<const RectF> damage) = 0;
    // Raster windows that keep the shown pixels in memory of their own: an
    // ARGB32 surface of `width` x `height` device px over those pixels, to
    // paint the next frame into and then present as the frame, which
    // spares a copy. It holds the last frame presented from it, unless
    // `fresh` comes back set (new or overwritten pixels: paint it whole).
    // Null where the window keeps none or cannot show a frame of that
    // size one to one; the caller then presents a picture of its own. The
    // window owns the surface; the next call may replace it.
    virtual cairo_surface_t* frame_target(int /*width*/, int /*height*/, bool& /*fresh*/) { return nullptr; }
    // 3D windows: clears the view to white and shows `layer` (ARGB32,
    // premultiplied, painted at pixel_ratio(); may be null) as a flat,
    // screen-aligned rectangle at `frame.box`, one layer pixel on one device
    // pixel.
    virtual void present_layer(cairo_surface_t* layer, const LayerFrame& frame) = 0;
    // The picture the window system shows for the window (ARGB32); a
    // platform without window icons ignores it.
    virtual void set_icon(cairo_surface_t* /*icon*/) { }
    // Where the client area's top-left lies on the screen, in logical px;
    // (0, 0) where the window system does not tell.
    virtual PointF screen_origin() { return {}; }
    // Full screen, asked for by the toolkit or granted by the window
    // manager: the client keeps its logical size and is shown scaled to fit
    // the screen, centred, with bars around it (presentation.h);
    // pixel_ratio() is then that scale, and input maps back through it.
    // Leaving gives back the window's size and place. A hidden window is
    // shown next in the state asked for. A platform without full screen
    // ignores it.
    virtual bool fullscreen() { return false; }
    virtual void set_fullscreen(bool /*on*/) { }
    // The bars' colour in full screen, #AARRGGBB, opaque.
    virtual void set_bar_colour(uint32_t /*argb*/) { }
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual std::unique_ptr<PlatformWindow> create_window(const WindowOptions&) = 0;
    // Monotonic microseconds.
    virtual uint64_t now_us() = 0;
    // Waits for the next event until `deadline_us` (none: for ever); false
    // when the deadline passed first.
    virtual bool wait_event(PlatformEvent& out, std::optional<uint64_t> deadline_us) = 0;
    // The next event already waiting, without blocking.
    virtual bool poll_event(PlatformEvent& out) = 0;
    // Appends every event waiting at this moment to `out`, without blocking;
    // what arrives meanwhile waits for a later call.
    virtual void take_pending(std::vector<PlatformEvent>& out)
    {
        PlatformEvent e;
        while (poll_event(e))
            out.push_back(e);
    }
    virtual void show_message(const std::string& title, const std::string& text) = 0;
    // Hands an address to the desktop's standard opener; never through a shell.
    virtual bool open_url(const std::string& url) = 0;
    // Device pixels per logical pixel that the screen service reports.
    virtual float screen_scale() { return 1.0f; }
    // The desktop's sound output, playing the clips of `bank`; null when
    // there is no device or it cannot be opened (the program is then silent).
    virtual std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> /*bank*/) { return nullptr; }
    // Starts taking game controllers, those plugged in now and later; once
    // is enough, later calls do nothing. Their buttons arrive as PadDown and
    // PadUp. Until then none is looked for: start-up and idle waits stay
    // as they are.
    virtual void start_gamepads() { }
};

}
