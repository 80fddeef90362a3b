// Windows of the SDL backend.
//
// Supports:
// - hidden creation at the designed client size, fixed or sizeable frame
//   (on X11 a fixed one still maximises: x11_frame), the system's placement
//   on the first showing and the same client place after, framed or not,
//   maximised again if it was
// - show (map, raise, activate), hide, caption, client size
// - the frame the window system reports (SDL_GetWindowBordersSize)
// - HiDPI: on X11 the window is the desktop scale times the logical size in
//   device pixels, and its sizes, frame and input are mapped back; on
//   Wayland SDL's high-DPI window, whose drawable is the denser one
// - device pixels per logical pixel
// - disabling: the event pump drops the mouse events of a disabled window
// - a window icon (_NET_WM_ICON on X11), also for windows made later
// - the way frames are presented, by video driver
// - a maximum client size that the pipeline can hold: the display's usable
//   bounds, and what the 3D view can texture; enforced also against other
//   clients that resize the window
// - full screen, asked with F11 or granted by the window manager: the
//   client keeps its logical size and is shown scaled to fit, centred,
//   between bars; frames are painted at that scale, input maps back
//   through it, and the frame reported is the one the window had
// - destruction by another client: reported as a close request, the window
//   made again on the next showing
// - a whole libdecor frame on Wayland (see settle_decoration)
// - no empty first moment: an X11 window maps with its frame as its
//   background. A Wayland window maps with its first buffer, which the
//   exposure SDL sends once it has shown the window brings; presenting
//   straight after SDL_ShowWindow there upsets libdecor (SDL 2.26 then
//   crashes when the window is destroyed).
// - a window manager that drops a map request (one still starting can):
//   asked again, and never a wait without end
#include "ui/sdl/sdl_window.h"

#include "ui/sdl/gl_frames.h"
#include "ui/sdl/x11_errors.h"
#include "ui/sdl/x11_frame.h"
#include "ui/sdl/x11_fullscreen.h"
#include "ui/sdl/x11_map_picture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ui::sdl {

namespace {

constexpr const char* kWindowKey = "skitterlark.window";

// How long a showing waits for the window manager to map the window.
constexpr std::chrono::milliseconds kMapPatience { 5000 };

uint32_t unpremultiplied(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    if (a == 0 || a == 255)
        return a == 0 ? 0 : argb;
    auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | channel(argb >> 16 & 0xFF) << 16 | channel(argb >> 8 & 0xFF) << 8 | channel(argb & 0xFF);
}

// The largest usable area of any display, so that a window moved to the
// largest one can still fill it; SDL's window units.
std::pair<int, int> largest_display_area()
{
    // Only when SDL reports no display at all; 8192 x 8192 still fits in memory.
    constexpr int kFallback = 8192;
    int w = 0;
    int h = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r {};
        if (SDL_GetDisplayUsableBounds(i, &r) != 0 && SDL_GetDisplayBounds(i, &r) != 0)
            continue;
        w = std::max(w, r.w);
        h = std::max(h, r.h);
    }
    return w > 0 && h > 0 ? std::pair { w, h } : std::pair { kFallback, kFallback };
}

}

PresentPath present_path_for(const char* video_driver)
{
    // SDL's Wayland driver has no software framebuffer: a plain surface
    // would never reach the screen, and SDL's own stand-in for it (its
    // renderer drawing a textured quad) costs several times the blit.
    return video_driver && std::strcmp(video_driver, "wayland") == 0 ? PresentPath::Gl : PresentPath::Surface;
}

SdlWindow::SdlWindow(const WindowOptions& options, float system_scale)
    : SdlWindow(options, system_scale, Creation::Now)
{
}

SdlWindow::SdlWindow(const WindowOptions& options, float system_scale, Creation creation)
    : m_options(options)
    , m_scale(system_scale > 0 ? system_scale : 1)
    , m_width(options.client_width)
    , m_height(options.client_height)
{
    if (creation == Creation::Now && !create_sdl_window(0))
        throw std::runtime_error(std::string("SDL could not create a window: ") + SDL_GetError());
}

SdlWindow::~SdlWindow()
{
    destroy_sdl_window();
    if (m_composed)
        cairo_surface_destroy(m_composed);
    if (m_icon)
        SDL_FreeSurface(m_icon);
}

int SdlWindow::to_system(int logical) const
{
    // Rounded up, as the toolkit sizes its frames: a frame covers the window.
    return device_length(float(logical), m_scale);
}

int SdlWindow::from_system(int units) const { return int(std::lround(double(units) / m_scale)); }

bool SdlWindow::create_sdl_window(uint32_t extra_flags)
{
    // The high-DPI flag matters where SDL scales by itself (Wayland); X11
    // ignores it.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | extra_flags;
    // A fixed frame on X11 is said with window manager hints
    // (x11_fixed_frame): SDL's own, equal minimum and maximum sizes, would
    // take maximise away.
    m_fixed_by_hints = !m_options.resizable && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (m_options.resizable || m_fixed_by_hints)
        flags |= SDL_WINDOW_RESIZABLE;
    const bool frames_through_gl = !(extra_flags & SDL_WINDOW_OPENGL)
        && present_path_for(SDL_GetCurrentVideoDriver()) == PresentPath::Gl;
    if (frames_through_gl) {
        GlFrames::request_attributes();
        flags |= SDL_WINDOW_OPENGL;
    }
    m_window = SDL_CreateWindow(m_options.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        to_system(m_width), to_system(m_height), flags);
    if (!m_window && frames_through_gl)
        m_window = SDL_CreateWindow(m_options.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
            to_system(m_width), to_system(m_height), flags & ~SDL_WINDOW_OPENGL);
    if (!m_window)
        return false;
    SDL_SetWindowData(m_window, kWindowKey, this);
    track_window(m_window);
    if (m_fixed_by_hints)
        x11_fixed_frame(m_window, to_system(m_options.client_width), to_system(m_options.client_height));
    if (m_icon)
        SDL_SetWindowIcon(m_window, m_icon);
    m_surface_filled = false;
    update_size_limit();
    // Without GL the window falls back on SDL's window surface, which SDL
    // then backs with its renderer.
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_OPENGL && frames_through_gl)
        m_gl_frames = GlFrames::create(m_window, nullptr);
    return true;
}

void SdlWindow::update_size_limit()
{
    auto [w, h] = largest_display_area();
    // The device pixel cap in window units; the ratio is asked only then,
    // as asking it makes a raster window's surface.
    if (m_device_cap_w != INT_MAX && m_device_cap_h != INT_MAX) {
        const float units_per_device_px = m_scale / windowed_ratio();
        w = std::min(w, int(float(m_device_cap_w) * units_per_device_px));
        h = std::min(h, int(float(m_device_cap_h) * units_per_device_px));
    }
    m_max_w = std::max(w, to_system(m_options.client_width));
    m_max_h = std::max(h, to_system(m_options.client_height));
    if (!m_window)
        return;
    // SDL moves, sizes and raises the window to apply it.
    int now_w = 0;
    int now_h = 0;
    SDL_GetWindowMaximumSize(m_window, &now_w, &now_h);
    if (now_w != m_max_w || now_h != m_max_h)
        SDL_SetWindowMaximumSize(m_window, m_max_w, m_max_h);
}

void SdlWindow::limit_device_size(int width, int height)
{
    if (width == m_device_cap_w && height == m_device_cap_h)
        return;
    m_device_cap_w = width;
    m_device_cap_h = height;
    update_size_limit();
}

bool SdlWindow::oversized(SizeFrom from)
{
    if (!m_window)
        return false;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    if (beyond_limit(w, h))
        return true;
    return from == SizeFrom::Server && larger_on_server(m_window, limit_w(), limit_h());
}

void SdlWindow::set_icon(cairo_surface_t* icon)
{
    if (m_icon) {
        SDL_FreeSurface(m_icon);
        m_icon = nullptr;
    }
    if (!icon || cairo_image_surface_get_format(icon) != CAIRO_FORMAT_ARGB32)
        return;
    cairo_surface_flush(icon);
    const int w = cairo_image_surface_get_width(icon);
    const int h = cairo_image_surface_get_height(icon);
    m_icon = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_icon)
        return;
    // cairo's pixels are premultiplied; window icons are not.
    const unsigned char* from = cairo_image_surface_get_data(icon);
    const int from_stride = cairo_image_surface_get_stride(icon);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(from + y * from_stride);
        auto* out = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(m_icon->pixels) + y * m_icon->pitch);
        for (int x = 0; x < w; ++x)
            out[x] = unpremultiplied(in[x]);
    }
    if (m_window)
        SDL_SetWindowIcon(m_window, m_icon);
}

void SdlWindow::destroy_sdl_window()
{
    if (!m_window)
        return;
    SDL_SetWindowData(m_window, kWindowKey, nullptr);
    drop_target();
    m_gl_frames.reset();
    prepare_gone_window_for_destruction(m_window);
    forget_window(m_window);
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

void SdlWindow::take_events_of(SDL_Window* other)
{
    if (other)
        SDL_SetWindowData(other, kWindowKey, this);
}

bool SdlWindow::ensure_window() { return m_window || create_sdl_window(0); }

SdlWindow* SdlWindow::from_id(uint32_t id)
{
    SDL_Window* w = SDL_GetWindowFromID(id);
    return w ? static_cast<SdlWindow*>(SDL_GetWindowData(w, kWindowKey)) : nullptr;
}

void SdlWindow::set_caption(const std::string& caption)
{
    if (caption == m_options.caption)
        return;
    m_options.caption = caption;
    if (m_window)
        SDL_SetWindowTitle(m_window, caption.c_str());
}

void SdlWindow::set_client_size(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (m_hidden_at && m_hidden_at->width > 0) {
        m_hidden_at->width = to_system(width);
        m_hidden_at->height = to_system(height);
    }
    if (m_window)
        SDL_SetWindowSize(m_window, to_system(width), to_system(height));
}

void SdlWindow::show()
{
    if (!ensure_window())
        return;
    const bool mapping = !m_visible;
    // Displays may have come or gone since the window was made.
    if (mapping)
        update_size_limit();
    // Some window managers place a re-mapped window afresh; asking for the
    // old place keeps it where the user left it.
    if (mapping && m_hidden_at
        && !x11_place_before_map(m_window, *m_hidden_at, m_hidden_maximised ? Maximised::Yes : Maximised::No))
        SDL_SetWindowPosition(m_window, m_hidden_at->x, m_hidden_at->y);
    if (mapping && m_map_fullscreen) {
        const bool on = *std::exchange(m_map_fullscreen, std::nullopt);
        if (on) {
            request_fullscreen(true, Mapped::No);
        } else if (m_fullscreen) {
            // Left while hidden: back to the client's own size, where it was.
            m_fullscreen = false;
            SDL_SetWindowSize(m_window, to_system(m_width), to_system(m_height));
            request_fullscreen(false, Mapped::No);
        }
    }
    bool pictured = false;
    if (mapping && maps_on_x11(m_window)) {
        if (cairo_surface_t* picture = current_picture()) {
            pictured = set_map_picture(m_window, picture);
            cairo_surface_destroy(picture);
        }
    }
    // On X11 the window is mapped first with a bounded wait: SDL's showing
    // would wait for a lost map request for ever. Mapped late, SDL takes
    // note when it hears of it.
    if (!maps_on_x11(m_window) || x11_map(m_window, kMapPatience))
        SDL_ShowWindow(m_window);
#ifdef _WIN32
    // Windows keeps nothing drawn into a hidden window, and SDL's windows
    // have no background brush: the ready frame goes in at once, before a
    // composition can show the empty client area.
    if (mapping)
        exposed();
#endif
    SDL_RaiseWindow(m_window);
    if (mapping)
        decoration_changes_size(SizeChange::Showing);
    m_visible = true;
    m_shown_once = true;
    // Where the window system put it, for a window maximised before it is
    // first hidden: restoring it after its next showing brings it here.
    if (mapping && !m_hidden_at)
        if (auto place = x11_place(m_window); place && !place->maximised)
            m_hidden_at = place;
    // Mapped (the MapNotify came), window manager or not: the picture has
    // been painted; mapped late, the first frame paints the window anyway.
    if (pictured)
        clear_map_picture(m_window);
}

void SdlWindow::hide()
{
    if (!m_window || !m_visible)
        return;
    const std::optional<WindowPlace> place = x11_place(m_window);
    m_hidden_maximised = !m_fullscreen && place && place->maximised;
    // In full screen the place to come back to is the window's own; a
    // maximised window keeps the place it had before, to restore to.
    if (m_fullscreen) {
        if (m_windowed_at)
            m_hidden_at = m_windowed_at;
    } else if (!m_hidden_maximised) {
        m_hidden_at = place ? *place : sdl_place();
    }
    SDL_HideWindow(m_window);
    m_visible = false;
}

WindowPlace SdlWindow::sdl_place() const
{
    WindowPlace place;
    SDL_GetWindowPosition(m_window, &place.x, &place.y);
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(m_window, &place.frame_top, &place.frame_left, &bottom, &right) != 0)
        place.frame_top = place.frame_left = 0;
    return place;
}

PointF SdlWindow::screen_origin()
{
    int x = 0;
    int y = 0;
    if (m_window)
        SDL_GetWindowPosition(m_window, &x, &y);
    return { float(x) / m_scale, float(y) / m_scale };
}

Margins SdlWindow::frame_extents()
{
    if (m_fullscreen)
        return m_windowed_frame;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (!m_window || SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) != 0)
        return {};
    const float s = m_scale;
    m_windowed_frame = { float(left) / s, float(top) / s, float(right) / s, float(bottom) / s };
    return m_windowed_frame;
}

int SdlWindow::presented_width()
{
    if (m_gl_frames) {
        int w = 0;
        SDL_GL_GetDrawableSize(m_window, &w, nullptr);
        return w;
    }
    // A surface of an oversized window would take gigabytes.
    if (oversized())
        return 0;
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    return surface ? surface->w : 0;
}

float SdlWindow::pixel_ratio()
{
    if (m_fullscreen && m_fit.scale > 0)
        return m_fit.scale;
    return windowed_ratio();
}

float SdlWindow::windowed_ratio()
{
    if (!m_window)
        return m_scale;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    const int pw = presented_width();
    return (w > 0 && pw > 0) ? m_scale * float(pw) / float(w) : m_scale;
}

PointF SdlWindow::to_logical(int x, int y) const
{
    if (m_fullscreen)
        return m_fit.to_logical({ float(x) * m_units_to_device, float(y) * m_units_to_device });
    return logical_point(x, y, m_scale);
}

void SdlWindow::set_fullscreen(bool on)
{
    // A hidden window (or one not made yet) takes it when it is next shown.
    if (!m_window || !m_visible) {
        m_map_fullscreen = on;
        return;
    }
    request_fullscreen(on, Mapped::Yes);
}

void SdlWindow::request_fullscreen(bool on, Mapped mapped)
{
    if (on && mapped == Mapped::Yes && !m_fullscreen)
        remember_windowed_place();
    // Equal size hints, as SDL gives a fixed frame, make window managers
    // refuse full screen; they come back once the window leaves it.
    if (on && !m_options.resizable && !m_fixed_by_hints)
        SDL_SetWindowResizable(m_window, SDL_TRUE);
    if (!x11_request_fullscreen(m_window, on, mapped))
        SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlWindow::remember_windowed_place()
{
    const std::optional<WindowPlace> place = x11_place(m_window);
    m_windowed_at = place ? *place : sdl_place();
}

void SdlWindow::refresh_fullscreen()
{
    if (!m_window)
        return;
    const std::optional<bool> x11 = x11_fullscreen(m_window);
    const bool on = x11 ? *x11 : (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (on != m_fullscreen)
        m_surface_filled = false;
    if (!on)
        remember_windowed_place();
    if (!on && !m_options.resizable && !m_fixed_by_hints && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_RESIZABLE))
        SDL_SetWindowResizable(m_window, SDL_FALSE);
    m_fullscreen = on;
    if (!on)
        return;
    m_screen_w = 0;
    m_screen_h = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r {};
        if (SDL_GetDisplayBounds(i, &r) == 0) {
            m_screen_w = std::max(m_screen_w, r.w);
            m_screen_h = std::max(m_screen_h, r.h);
        }
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    const int pw = presented_width();
    m_units_to_device = w > 0 && pw > 0 ? float(pw) / float(w) : 1;
    m_fit = fit_presentation({ float(m_width), float(m_height) }, int(std::lround(float(w) * m_units_to_device)),
        int(std::lround(float(h) * m_units_to_device)));
}

void SdlWindow::size_changed(int width, int height)
{
    // SDL makes a new surface, which may well lie where the old one was.
    drop_target();
    // The client keeps its logical size: only its presentation changed.
    if (m_fullscreen) {
        m_surface_filled = false;
        return;
    }
    if (beyond_limit(width, height)) {
        width = std::min(width, limit_w());
        height = std::min(height, limit_h());
        if (m_window)
            SDL_SetWindowSize(m_window, width, height);
    }
    m_width = from_system(width);
    m_height = from_system(height);
    // SDL makes a new surface of the new size; its content is undefined.
    m_surface_filled = false;
    decoration_changes_size(SizeChange::Resize);
}

// libdecor 0.1 (Debian 12's) damages a decoration surface after committing
// it, so each redraw of the frame shows the damage of the redraw before.
// While the buffers keep their size that is the whole bar; after they change
// size it is the old, smaller area: on an output at scale 2, where libdecor
// makes its first buffers at scale 1 until its surfaces enter the output,
// the title bar stays half in one look and half in the other ("Skitterl"
// new, "ark" old), and input follows the old parts, until something makes
// it draw again. So a while after each showing or resize (the surfaces
// enter their output a round trip after the first frame), the title is set
// to another text that looks the same and back, which draws the frame
// twice: the second time with whole damage. Each time costs 9 to 15 ms of
// libdecor's drawing at scale 2, before the game starts.
void SdlWindow::decoration_changes_size(SizeChange change)
{
    if (present_path_for(SDL_GetCurrentVideoDriver()) != PresentPath::Gl)
        return;
    // At scale 1 libdecor's first buffers already have their size.
    if (change == SizeChange::Showing && pixel_ratio() == 1)
        return;
    const uint64_t now = SDL_GetTicks64();
    m_decoration_due[0] = now + 500;
    m_decoration_due[1] = now + 60;
}

void SdlWindow::settle_decoration()
{
    if (!m_window || !m_visible)
        return;
    for (uint64_t& due : m_decoration_due) {
        if (due == 0 || SDL_GetTicks64() < due)
            continue;
        due = 0;
        // A zero-width space: the same picture, but a new title to libdecor.
        const std::string other = m_options.caption + "\xE2\x80\x8B";
        SDL_SetWindowTitle(m_window, other.c_str());
        SDL_SetWindowTitle(m_window, m_options.caption.c_str());
    }
}

void SdlWindow::exposed()
{
    if (m_gl_frames)
        m_gl_frames->redraw();
    else if (m_window && m_surface_filled && !oversized())
        SDL_UpdateWindowSurface(m_window);
}

void SdlWindow::destroyed_from_outside()
{
    if (!m_window)
        return;
    // SDL's record of the place, read without asking the server.
    if (m_visible)
        m_hidden_at = sdl_place();
    destroy_sdl_window();
    m_visible = false;
}

cairo_surface_t* SdlWindow::current_picture()
{
    SDL_Surface* surface = m_window && m_surface_filled && !m_gl_frames && !oversized() ? SDL_GetWindowSurface(m_window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4 || SDL_BYTEORDER != SDL_LIL_ENDIAN
        || (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888))
        return nullptr;
    // A view of the surface's pixels; it is used before anything draws again.
    return cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24,
        surface->w, surface->h, surface->pitch);
}

}
