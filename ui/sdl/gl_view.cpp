// The OpenGL 3D view.
//
// Supports:
// - a legacy (compatibility) context with no depth buffer, no multisampling,
//   no vsync, made on the first showing or presenting, not at start-up;
//   Mesa's software rasteriser on one thread
// - the layer as a texture (unsized GL_RGBA, BGRA data, so Mesa takes the
//   pixels as they are) with GL_NEAREST filters and no mipmaps, re-created
//   only when its size changes; otherwise only its damaged rectangles are
//   uploaded
// - an opaque layer at opacity 1: a framebuffer blit from an FBO holding
//   the texture, flipped in Y, and a white clear only where the layer does
//   not reach; about a tenth of a textured quad's cost under llvmpipe
// - a layer that lets anything through (opacity below 1, transparent
//   pixels): a white clear, then a screen-aligned quad under a pixel
//   projection with premultiplied blending at the layer's opacity
// - a hidden layer (opacity 0): the white clear alone
// - the layer painted at the window's density: a texel on a device pixel,
//   from the layer box's top-left
// - GL reached through SDL's loader, not linked: no GL library is mapped
//   before the 3D screen first shows
// - on X11, drawing into a child window that covers the client area and
//   that only the program sizes, never past GL's limits, whatever size
//   another client gives the window (x11_gl_child); elsewhere no frame
//   while the window is past its limit: Mesa would overrun its buffers
// - reading the presented picture back, for tests
// - without GL (no GLX, no driver): the same picture composed in software
#include "ui/sdl/gl_view.h"

#include "ui/sdl/gl_calls.h"
#include "ui/sdl/x11_errors.h"
#include "ui/sdl/x11_gl_child.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ui::sdl {

namespace {

void request_gl_attributes()
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Nothing is depth-tested: the view shows one flat layer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

// The GL 1.1 calls the view makes; the framebuffer calls besides.
#define SKL_GL_CORE_CALLS(X) \
    X(glBegin) \
    X(glBindTexture) \
    X(glBlendFunc) \
    X(glClear) \
    X(glClearColor) \
    X(glColor4f) \
    X(glDeleteTextures) \
    X(glDisable) \
    X(glEnable) \
    X(glEnd) \
    X(glGenTextures) \
    X(glGetIntegerv) \
    X(glGetString) \
    X(glLoadIdentity) \
    X(glMatrixMode) \
    X(glOrtho) \
    X(glPixelStorei) \
    X(glReadBuffer) \
    X(glReadPixels) \
    X(glScissor) \
    X(glTexCoord2f) \
    X(glTexEnvi) \
    X(glTexImage2D) \
    X(glTexParameteri) \
    X(glTexSubImage2D) \
    X(glVertex2f) \
    X(glViewport)

struct GlCalls {
    SKL_GL_CORE_CALLS(SKL_GL_DECLARE_CORE)
    SKL_GL_FRAMEBUFFER_CALLS(SKL_GL_DECLARE_EXT)
    bool framebuffers = false;

    // With a context current; false when a core call is missing.
    bool load_all()
    {
        bool ok = true;
#define SKL_GL_LOAD(name) ok = load_gl_call(name, #name) && ok;
        SKL_GL_CORE_CALLS(SKL_GL_LOAD)
#undef SKL_GL_LOAD
        if (!ok)
            return false;
        framebuffers = has_framebuffers(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
#define SKL_GL_LOAD_EXT(type, name) framebuffers = framebuffers && load_gl_call(name, #name);
        SKL_GL_FRAMEBUFFER_CALLS(SKL_GL_LOAD_EXT)
#undef SKL_GL_LOAD_EXT
        return true;
    }
};

GlCalls gl;

// Where a w x h picture painted at `ratio` lands, in whole device pixels.
struct DeviceBox {
    int x0, y0, x1, y1;
};

DeviceBox device_box(PointF origin, float ratio, int w, int h)
{
    const int x0 = int(std::lround(origin.x * ratio));
    const int y0 = int(std::lround(origin.y * ratio));
    return { x0, y0, x0 + w, y0 + h };
}

// Clears a rectangle given top-down in a drawable `dh` high.
void clear_white(int dh, int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    gl.glScissor(x0, dh - y1, x1 - x0, y1 - y0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

}

std::optional<std::pair<int, int>> gl_drawable_limit(const std::function<void(unsigned, int*)>& get_integers)
{
    GLint texture = 0;
    GLint viewport[2] = { 0, 0 };
    get_integers(GL_MAX_TEXTURE_SIZE, &texture);
    get_integers(GL_MAX_VIEWPORT_DIMS, viewport);
    if (texture <= 0 || viewport[0] <= 0 || viewport[1] <= 0)
        return std::nullopt;
    return std::pair { std::min(texture, viewport[0]), std::min(texture, viewport[1]) };
}

GlView::GlView(const WindowOptions& options, float system_scale)
    : SdlWindow(options, system_scale, Creation::Deferred)
{
}

GlView::~GlView()
{
    release_context();
    release_drawable();
}

void GlView::create_drawable()
{
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(handle(), &w, &h);
    m_child = create_gl_child(handle(), w, h);
    if (!m_child)
        return;
    m_child_w = w;
    m_child_h = h;
    take_events_of(m_child);
}

void GlView::release_drawable()
{
    if (!m_child)
        return;
    destroy_gl_child(m_child);
    m_child = nullptr;
    m_child_w = 0;
    m_child_h = 0;
}

void GlView::drawable_size(int& width, int& height)
{
    if (m_child) {
        width = m_child_w;
        height = m_child_h;
        return;
    }
    SDL_GL_GetDrawableSize(handle(), &width, &height);
}

void GlView::fit_child(int width, int height)
{
    if (!m_child)
        return;
    const auto [max_w, max_h] = size_limit();
    width = std::min(width, max_w);
    height = std::min(height, max_h);
    if (width == m_child_w && height == m_child_h)
        return;
    resize_gl_child(m_child, width, height);
    m_child_w = width;
    m_child_h = height;
}

bool GlView::ensure_window()
{
    if (handle())
        return true;
    if (!m_gl_failed) {
        prefer_one_rasteriser_thread();
        request_gl_attributes();
        // A driver that cannot load makes Mesa fall back on indirect GLX,
        // which the server may refuse with an X error; Xlib's default
        // handler would end the program.
        XErrorTrap trap;
        bool ok = create_sdl_window(SDL_WINDOW_OPENGL);
        if (ok)
            create_drawable();
        ok = ok && create_context();
        std::string why = ok ? std::string() : SDL_GetError();
        if (std::optional<std::string> error = trap.first_error(handle())) {
            ok = false;
            why = *error;
        }
        if (ok)
            return true;
        fall_back(why);
    }
    return create_sdl_window(0);
}

void GlView::fall_back(const std::string& why)
{
    m_gl_error = why.empty() ? "no reason given" : why;
    m_gl_failed = true;
    {
        // Taking GL and its window down may cause errors of their own.
        XErrorTrap trap;
        release_context();
        release_drawable();
        destroy_sdl_window();
        trap.first_error(nullptr);
    }
    // Said once: the game goes on in software and shows no message.
    static bool said = false;
    if (!said)
        std::fprintf(stderr, "skitterlark: no OpenGL for the 3D view (%s); it is drawn in software\n", m_gl_error.c_str());
    said = true;
}

int GlView::presented_width()
{
    if (!m_context)
        return SdlWindow::presented_width();
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(handle(), &w, &h);
    return w;
}

bool GlView::create_context()
{
    m_context = SDL_GL_CreateContext(drawable());
    if (!m_context)
        return false;
    if (!gl.load_all()) {
        SDL_SetError("the GL library lacks a core call");
        return false;
    }
    // Presenting must never wait for the display's refresh: the game's own
    // timer paces the frames.
    SDL_GL_SetSwapInterval(0);
    // The layer is one texture, drawn in one viewport.
    if (const auto limit = gl_drawable_limit([](unsigned name, int* values) { gl.glGetIntegerv(name, values); }))
        limit_device_size(limit->first, limit->second);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(handle(), &w, &h);
    fit_child(w, h);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_DITHER);
    gl.glDisable(GL_BLEND);
    gl.glClearColor(1, 1, 1, 1);
    gl.glGenTextures(1, &m_texture);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (gl.framebuffers)
        gl.glGenFramebuffers(1, &m_fbo);
    return true;
}

void GlView::release_context()
{
    if (!m_context)
        return;
    // The texture and framebuffer go with the context; a window that is
    // gone cannot be made current to delete them first.
    if (!window_gone(handle()) && !window_gone(drawable())) {
        SDL_GL_MakeCurrent(drawable(), m_context);
        if (m_fbo)
            gl.glDeleteFramebuffers(1, &m_fbo);
        if (m_texture)
            gl.glDeleteTextures(1, &m_texture);
    }
    m_fbo = 0;
    m_texture = 0;
    m_texture_w = 0;
    m_texture_h = 0;
    m_has_layer = false;
    SDL_GL_MakeCurrent(drawable(), nullptr);
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
}

void GlView::present_layer(cairo_surface_t* layer, const LayerFrame& f)
{
    if (!ensure_window() || (!m_child && oversized()))
        return;
    if (!m_context) {
        SdlWindow::present_layer(layer, f);
        return;
    }
    // A context made anew holds no layer: this frame's damage is not all.
    const bool renewed = m_drawable_suspect;
    if (!make_current())
        return;
    m_frame = f;
    m_frame.damage = {};
    m_has_layer = layer && f.opacity > 0;
    if (m_has_layer)
        upload(layer, renewed ? std::span<const RectF> {} : f.damage);
    draw_and_swap();
    settle_decoration();
}

void GlView::upload(cairo_surface_t* layer, std::span<const RectF> damage)
{
    cairo_surface_flush(layer);
    const int w = cairo_image_surface_get_width(layer);
    const int h = cairo_image_surface_get_height(layer);
    const int stride = cairo_image_surface_get_stride(layer);
    const unsigned char* data = cairo_image_surface_get_data(layer);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    if (w != m_texture_w || h != m_texture_h) {
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
        m_texture_w = w;
        m_texture_h = h;
        if (m_fbo) {
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
            if (gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                gl.glDeleteFramebuffers(1, &m_fbo);
                m_fbo = 0;
            }
            if (m_fbo)
                gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
    } else if (damage.empty()) {
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, data);
    } else {
        for (const RectF& r : damage) {
            const PixelRect p = device_pixels(r, 1, w, h); // picture px already: clipped
            if (!p.empty())
                gl.glTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.y, p.width, p.height, GL_BGRA, GL_UNSIGNED_BYTE,
                    data + size_t(p.y) * stride + size_t(p.x) * 4);
        }
    }
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlView::draw()
{
    int dw = 0;
    int dh = 0;
    drawable_size(dw, dh);
    gl.glViewport(0, 0, dw, dh);
    // In full screen the view is the client area at the fit's place, the
    // bars around it; the drawing stays inside it.
    Client c { 0, 0, dw, dh };
    if (fullscreen()) {
        const Presentation& p = presentation();
        c = { p.x, p.y, std::min(dw, p.x + p.width), std::min(dh, p.y + p.height) };
        const uint32_t bars = bar_colour();
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glClearColor((bars >> 16 & 0xFF) / 255.0f, (bars >> 8 & 0xFF) / 255.0f, (bars & 0xFF) / 255.0f, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glClearColor(1, 1, 1, 1);
    }
    // The layer is painted at the window's density: a texel on a device pixel.
    DeviceBox b = device_box({ m_frame.box.x, m_frame.box.y }, pixel_ratio(), m_texture_w, m_texture_h);
    b = { b.x0 + c.x0, b.y0 + c.y0, b.x1 + c.x0, b.y1 + c.y0 };
    gl.glEnable(GL_SCISSOR_TEST);
    if (!m_has_layer || m_texture_w == 0 || b.x1 <= b.x0 || b.y1 <= b.y0) {
        clear_white(dh, c.x0, c.y0, c.x1, c.y1);
        gl.glDisable(GL_SCISSOR_TEST);
        return;
    }
    if (m_fbo && m_frame.opaque && m_frame.opacity >= 1)
        blit_layer(dh, c, b.x0, b.y0, b.x1, b.y1);
    else
        draw_quad(dw, dh, c, b.x0, b.y0, b.x1, b.y1);
    gl.glDisable(GL_SCISSOR_TEST);
}

void GlView::blit_layer(int dh, const Client& c, int x0, int y0, int x1, int y1)
{
    // The white shows only where the layer does not reach.
    const int top = std::clamp(y0, c.y0, c.y1), bottom = std::clamp(y1, c.y0, c.y1);
    clear_white(dh, c.x0, c.y0, c.x1, top);
    clear_white(dh, c.x0, bottom, c.x1, c.y1);
    clear_white(dh, c.x0, top, std::clamp(x0, c.x0, c.x1), bottom);
    clear_white(dh, std::clamp(x1, c.x0, c.x1), top, c.x1, bottom);

    // Only inside the client area (the blit keeps to the scissor).
    gl.glScissor(c.x0, dh - c.y1, c.x1 - c.x0, c.y1 - c.y0);
    // The texture's first row is the layer's top; the drawable's is its
    // bottom. Flipping in the blit also keeps llvmpipe on its fast copy.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    gl.glBlitFramebuffer(0, 0, m_texture_w, m_texture_h, x0, dh - y0, x1, dh - y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void GlView::draw_quad(int dw, int dh, const Client& c, int x0, int y0, int x1, int y1)
{
    clear_white(dh, c.x0, c.y0, c.x1, c.y1);
    // The view holds no 3D objects; the screen-projected layer is drawn in
    // device pixels, y downwards, so that texels land on whole pixels.
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glOrtho(0, dw, dh, 0, -1, 1);
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();

    // Premultiplied pixels: the opacity scales all four channels.
    const float a = std::clamp(m_frame.opacity, 0.0f, 1.0f);
    gl.glColor4f(a, a, a, a);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.glEnable(GL_TEXTURE_2D);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glBegin(GL_QUADS);
    gl.glTexCoord2f(0, 0);
    gl.glVertex2f(float(x0), float(y0));
    gl.glTexCoord2f(1, 0);
    gl.glVertex2f(float(x1), float(y0));
    gl.glTexCoord2f(1, 1);
    gl.glVertex2f(float(x1), float(y1));
    gl.glTexCoord2f(0, 1);
    gl.glVertex2f(float(x0), float(y1));
    gl.glEnd();
    gl.glDisable(GL_TEXTURE_2D);
    gl.glDisable(GL_BLEND);
}

void GlView::exposed()
{
    if (!m_context) {
        SdlWindow::exposed();
        return;
    }
    // A context made anew holds no layer yet: the next frame brings it.
    if (m_texture_w == 0 || !make_current() || m_texture_w == 0)
        return;
    draw_and_swap();
}

// Mesa's software rasteriser sizes its buffers from what the server says
// as it draws, and overruns them at a size past the limit. A child window
// only ever has the size we give it. Without one, another client may set
// the window's size at any moment, before SDL hears of it; so the server is
// asked before and after each frame is drawn, and a frame is dropped when
// it says no. Buffers sized then stay with the window's drawable, and only
// a context made anew gets a drawable made anew: the next frame makes one.
// That leaves a moment between the asking and the drawing: only the child
// closes it.
bool GlView::make_current()
{
    if (m_child) {
        SDL_GL_MakeCurrent(m_child, m_context);
        return true;
    }
    if (oversized(SizeFrom::Server)) {
        m_drawable_suspect = true;
        return false;
    }
    if (m_drawable_suspect) {
        m_drawable_suspect = false;
        release_context();
        if (!create_context())
            return false;
    }
    SDL_GL_MakeCurrent(handle(), m_context);
    return true;
}

void GlView::draw_and_swap()
{
    draw();
    if (!m_child && oversized(SizeFrom::Server)) {
        m_drawable_suspect = true;
        return;
    }
    SDL_GL_SwapWindow(drawable());
}

void GlView::size_changed(int width, int height)
{
    // Held to the limit: Mesa may have sized its buffers while the window
    // was larger, on a frame of ours or in between.
    if (!m_child && beyond_limit(width, height))
        m_drawable_suspect = true;
    SdlWindow::size_changed(width, height);
    fit_child(width, height);
}

void GlView::destroyed_from_outside()
{
    release_context();
    release_drawable();
    SdlWindow::destroyed_from_outside();
}

cairo_surface_t* GlView::current_picture()
{
    return m_context ? read_back() : SdlWindow::current_picture();
}

cairo_surface_t* GlView::read_back()
{
    if (!m_context || m_texture_w == 0 || (!m_child && oversized(SizeFrom::Server)))
        return nullptr;
    SDL_GL_MakeCurrent(drawable(), m_context);
    draw();
    int dw = 0;
    int dh = 0;
    drawable_size(dw, dh);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
    gl.glReadBuffer(GL_BACK);
    gl.glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, data);
    gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL's rows run bottom-up.
    std::vector<unsigned char> row(static_cast<size_t>(stride));
    for (int top = 0, bottom = dh - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), data + size_t(top) * stride, size_t(stride));
        std::memcpy(data + size_t(top) * stride, data + size_t(bottom) * stride, size_t(stride));
        std::memcpy(data + size_t(bottom) * stride, row.data(), size_t(stride));
    }
    cairo_surface_mark_dirty(image);
    return image;
}

}
