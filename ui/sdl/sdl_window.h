// A desktop window of the SDL backend. The base class is the raster window:
// on X11 the toolkit's finished frame is copied into SDL's plain window
// surface (an X shared-memory image), never through GL; where SDL has no
// software framebuffer (Wayland) it goes through GL (gl_frames). The 3D view
// derives from it.
//
// Sizes and positions reach the toolkit in logical pixels. SDL's window
// units are device pixels on X11, which has no scaling of its own: there the
// window applies the desktop scale itself (`system_scale`). On Wayland SDL
// works in logical units and its drawable is the denser one.
#pragma once

#include "ui/platform/platform.h"
#include "ui/sdl/x11_frame.h"
#include "ui/platform/presentation.h"
#include "ui/sdl/x11_fullscreen.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;
struct SDL_Rect;
struct SDL_Surface;

namespace ui::sdl {

class GlFrames;

// How raster frames reach the screen, by SDL's video driver.
enum class PresentPath {
    Surface, // SDL's plain window surface: an X shared-memory blit
    Gl,      // a texture and a framebuffer blit: Wayland
};
PresentPath present_path_for(const char* video_driver);

class SdlWindow : public PlatformWindow {
public:
    // Creates the (hidden) SDL window at once; throws std::runtime_error
    // with SDL's reason when it cannot. `system_scale`: SDL window units per
    // logical pixel.
    explicit SdlWindow(const WindowOptions&, float system_scale = 1);
    ~SdlWindow() override;

    void set_caption(const std::string&) override;
    void set_client_size(int width, int height) override;
    void show() override;
    void hide() override;
    void set_enabled(bool enabled) override { m_enabled = enabled; }
    Margins frame_extents() override;
    float pixel_ratio() override;
    void present(cairo_surface_t* frame, std::span<const RectF> damage) override;
    // SDL's window surface itself, in a window on the plain surface path
    // whose surface has exactly that size and cairo's byte layout.
    cairo_surface_t* frame_target(int width, int height, bool& fresh) override;
    // Without GL: the layer over white, composed in software and presented
    // as a frame. The same picture as the 3D view's.
    void present_layer(cairo_surface_t* layer, const LayerFrame&) override;
    // Kept, so that a window made later (the 3D view's) gets it too.
    void set_icon(cairo_surface_t* icon) override;
    PointF screen_origin() override;
    bool fullscreen() override { return m_fullscreen; }
    // Asked of the window manager (X11), or of SDL elsewhere; the state
    // changes when the window system says so (refresh_fullscreen).
    void set_fullscreen(bool on) override;
    void set_bar_colour(uint32_t argb) override { m_bars = argb; }

    bool enabled() const { return m_enabled; }
    bool visible() const { return m_visible; }
    SDL_Window* handle() const { return m_window; }
    int client_width() const { return m_width; }
    int client_height() const { return m_height; }

    // The window that SDL's window id names, if it is one of ours.
    static SdlWindow* from_id(uint32_t id);

    // A point of an SDL mouse event in logical client px.
    PointF to_logical(int x, int y) const;

    // From the event pump, before a size change or an exposure: reads
    // whether the window is in full screen (the window manager may have
    // put it there by itself) and where the client area lies then.
    void refresh_fullscreen();

    // From the event pump: the window system changed the client size (in
    // SDL's window units), or wants the client area drawn again. A size
    // past the window's limit is held to it, and the window sized back:
    // without a window manager another client can make it any size the
    // server allows.
    virtual void size_changed(int width, int height);
    virtual void exposed();
    // From the event pump: another client destroyed the window. It is
    // dropped; the next showing makes a new one in its place.
    virtual void destroyed_from_outside();

protected:
    enum class Creation { Now, Deferred };
    SdlWindow(const WindowOptions&, float system_scale, Creation);
    // Logical px as SDL window units, and back.
    int to_system(int logical) const;
    int from_system(int units) const;

    // Makes sure the SDL window exists; false when it cannot be made.
    virtual bool ensure_window();
    // The width in device px of what presenting fills: the window surface
    // (SDL 2.26 keeps it at the logical size on Wayland, so frames are
    // painted at that density and SDL scales them), or a GL drawable.
    virtual int presented_width();
    // Creates the hidden SDL window with `extra_flags`; false on failure
    // (SDL_GetError tells why). A raster window on the GL path gets its
    // context here; a window made with SDL_WINDOW_OPENGL brings its own.
    bool create_sdl_window(uint32_t extra_flags);
    void destroy_sdl_window();
    // What the window shows now, as an image the caller destroys; null when
    // it holds no whole frame. Given to X as the picture to map with.
    virtual cairo_surface_t* current_picture();
    // Call when presenting: draws libdecor's frame once more when its
    // buffers may have changed size since it was last whole (see
    // sdl_window.cpp).
    void settle_decoration();
    // Caps the client area at this many device pixels, besides the
    // display's usable bounds.
    void limit_device_size(int width, int height);
    // The largest client size, in SDL's window units.
    std::pair<int, int> size_limit() const { return { m_max_w, m_max_h }; }
    // The events SDL reports for `other` (a window inside this one) are
    // this window's.
    void take_events_of(SDL_Window* other);
    // Larger than its limit: resized by another client, the event on its
    // way. Nothing may be drawn into it until it is sized back. SDL's size
    // comes with the event; the server's is a round trip away, but it is
    // what a GL driver draws to.
    enum class SizeFrom { Sdl, Server };
    bool oversized(SizeFrom = SizeFrom::Sdl);
    // A size in SDL's window units past the limit; in full screen the
    // limit is the largest display.
    bool beyond_limit(int width, int height) const { return width > limit_w() || height > limit_h(); }
    int limit_w() const { return m_fullscreen ? std::max(m_max_w, m_screen_w) : m_max_w; }
    int limit_h() const { return m_fullscreen ? std::max(m_max_h, m_screen_h) : m_max_h; }
    // In full screen, where the client area lies on the presented device
    // pixels.
    const Presentation& presentation() const { return m_fit; }
    uint32_t bar_colour() const { return m_bars; }

private:
    // Works out the largest client size and hands it to the window system.
    void update_size_limit();
    void request_fullscreen(bool on, Mapped mapped);
    void remember_windowed_place();
    // Device px per logical px of what presenting fills, in a window.
    float windowed_ratio();
    void blit(cairo_surface_t* frame, std::span<const RectF> damage);

    WindowOptions m_options;
    float m_scale;
    SDL_Window* m_window = nullptr;
    int m_width; // client size, logical px
    int m_height;
    bool m_enabled = true;
    bool m_visible = false;
    bool m_shown_once = false;
    // Where a hidden window was, so that showing it again keeps its place.
    std::optional<WindowPlace> m_hidden_at;
    bool m_hidden_maximised = false;
    // A fixed frame said with window manager hints (X11), not SDL's equal
    // sizes: SDL's window stays resizable.
    bool m_fixed_by_hints = false;
    // The place and frame as SDL last heard of them.
    WindowPlace sdl_place() const;
    // When libdecor's frame is to be drawn once more (SDL ticks, ms; 0:
    // not).
    uint64_t m_decoration_due[2] = { 0, 0 };
    enum class SizeChange { Showing, Resize };
    void decoration_changes_size(SizeChange);
    // The surface holds a whole frame that an expose can show again.
    bool m_surface_filled = false;
    // frame_target's view of the window surface, while the surface holds
    // what was painted into it; dropped when anything else is copied in.
    void drop_target();
    cairo_surface_t* m_target = nullptr;
    void* m_target_pixels = nullptr;
    std::vector<SDL_Rect> m_rects;
    std::unique_ptr<GlFrames> m_gl_frames; // the GL path, when it is taken
    cairo_surface_t* m_composed = nullptr; // software layer composition
    SDL_Surface* m_icon = nullptr;
    int m_device_cap_w = INT_MAX;
    int m_device_cap_h = INT_MAX;
    // The largest client size in SDL's window units (device pixels on X11),
    // never below the designed size.
    int m_max_w = INT_MAX;
    int m_max_h = INT_MAX;
    bool m_fullscreen = false;
    Presentation m_fit;
    float m_units_to_device = 1; // SDL window units to presented pixels
    int m_screen_w = 0; // the largest display, SDL window units
    int m_screen_h = 0;
    uint32_t m_bars = 0xFF000000;
    // Asked for while hidden: applied as the window is next mapped.
    std::optional<bool> m_map_fullscreen;
    // Where the window was last seen in a window: where a window hidden in
    // full screen comes back when it is shown in a window.
    std::optional<WindowPlace> m_windowed_at;
    // The frame that the window had last in a window: W and H do not
    // change in full screen.
    Margins m_windowed_frame {};
};

}
