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
// - a layer picture in logical or device pixels: it covers the layer's box,
//   one layer pixel on one client pixel
// - reading the presented picture back, for tests
// - without GL (no GLX, no driver): the same picture composed in software
#include "ui/sdl/gl_view.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ui::sdl {

namespace {

// Mesa's software rasteriser spreads a frame over one thread per core; for
// one 384x567 layer the hand-offs cost more than they save (about 5 ms of
// CPU a frame against 2 ms on one thread). A value the user set stays.
void prefer_one_rasteriser_thread() { setenv("LP_NUM_THREADS", "1", 0); }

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

// Framebuffer objects are GL 3.0 or ARB_framebuffer_object; the legacy
// headers do not declare them.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit = nullptr;

    bool load()
    {
        if (!SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) {
            const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
            if (!version || std::atoi(version) < 3)
                return false;
        }
        gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        remove = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
        blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        return gen && remove && bind && attach && status && blit;
    }
};

FramebufferCalls g_fb;

// Whole device pixels of a logical-px box.
struct DeviceBox {
    int x0, y0, x1, y1;
};

DeviceBox device_box(const RectF& box, float ratio)
{
    const int x0 = int(std::lround(box.x * ratio));
    const int y0 = int(std::lround(box.y * ratio));
    return { x0, y0, x0 + int(std::lround(box.width * ratio)), y0 + int(std::lround(box.height * ratio)) };
}

// Clears a rectangle given top-down in a drawable `dh` high.
void clear_white(int dh, int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    glScissor(x0, dh - y1, x1 - x0, y1 - y0);
    glClear(GL_COLOR_BUFFER_BIT);
}

}

GlView::GlView(const WindowOptions& options)
    : SdlWindow(options, Creation::Deferred)
{
}

GlView::~GlView()
{
    release_context();
}

bool GlView::ensure_window()
{
    if (handle())
        return true;
    if (!m_gl_failed) {
        prefer_one_rasteriser_thread();
        request_gl_attributes();
        if (create_sdl_window(SDL_WINDOW_OPENGL) && create_context())
            return true;
        m_gl_error = SDL_GetError();
        m_gl_failed = true;
        release_context();
        destroy_sdl_window();
    }
    return create_sdl_window(0);
}

bool GlView::create_context()
{
    m_context = SDL_GL_CreateContext(handle());
    if (!m_context)
        return false;
    // Presenting must never wait for the display's refresh: the game's own
    // timer paces the frames.
    SDL_GL_SetSwapInterval(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDisable(GL_BLEND);
    glClearColor(1, 1, 1, 1);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (g_fb.load())
        g_fb.gen(1, &m_fbo);
    return true;
}

void GlView::release_context()
{
    if (!m_context)
        return;
    SDL_GL_MakeCurrent(handle(), m_context);
    if (m_fbo)
        g_fb.remove(1, &m_fbo);
    m_fbo = 0;
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_texture_w = 0;
    m_texture_h = 0;
    m_has_layer = false;
    SDL_GL_MakeCurrent(handle(), nullptr);
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
}

void GlView::present_layer(cairo_surface_t* layer, const LayerFrame& f)
{
    if (!ensure_window())
        return;
    if (!m_context) {
        SdlWindow::present_layer(layer, f);
        return;
    }
    SDL_GL_MakeCurrent(handle(), m_context);
    m_frame = f;
    m_frame.damage = {};
    m_has_layer = layer && f.opacity > 0;
    if (m_has_layer)
        upload(layer, f.damage);
    draw();
    SDL_GL_SwapWindow(handle());
}

void GlView::upload(cairo_surface_t* layer, std::span<const RectF> damage)
{
    cairo_surface_flush(layer);
    const int w = cairo_image_surface_get_width(layer);
    const int h = cairo_image_surface_get_height(layer);
    const int stride = cairo_image_surface_get_stride(layer);
    const unsigned char* data = cairo_image_surface_get_data(layer);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    if (w != m_texture_w || h != m_texture_h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
        m_texture_w = w;
        m_texture_h = h;
        if (m_fbo) {
            g_fb.bind(GL_READ_FRAMEBUFFER, m_fbo);
            g_fb.attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
            if (g_fb.status(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                g_fb.bind(GL_READ_FRAMEBUFFER, 0);
                g_fb.remove(1, &m_fbo);
                m_fbo = 0;
            }
            if (m_fbo)
                g_fb.bind(GL_READ_FRAMEBUFFER, 0);
        }
    } else if (damage.empty()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, data);
    } else {
        for (const RectF& r : damage) {
            const int x0 = std::clamp(int(std::floor(r.x)), 0, w), y0 = std::clamp(int(std::floor(r.y)), 0, h);
            const int x1 = std::clamp(int(std::ceil(r.right())), 0, w), y1 = std::clamp(int(std::ceil(r.bottom())), 0, h);
            if (x1 > x0 && y1 > y0)
                glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_BGRA, GL_UNSIGNED_BYTE,
                    data + size_t(y0) * stride + size_t(x0) * 4);
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlView::draw()
{
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(handle(), &dw, &dh);
    glViewport(0, 0, dw, dh);
    // A layer pixel covers one logical pixel: ratio x ratio device pixels.
    const DeviceBox b = device_box(m_frame.box, pixel_ratio());
    if (!m_has_layer || m_texture_w == 0 || b.x1 <= b.x0 || b.y1 <= b.y0) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    if (m_fbo && m_frame.opaque && m_frame.opacity >= 1)
        blit_layer(dw, dh, b.x0, b.y0, b.x1, b.y1);
    else
        draw_quad(dw, dh, b.x0, b.y0, b.x1, b.y1);
}

void GlView::blit_layer(int dw, int dh, int x0, int y0, int x1, int y1)
{
    // The white shows only where the layer does not reach.
    glEnable(GL_SCISSOR_TEST);
    const int top = std::clamp(y0, 0, dh), bottom = std::clamp(y1, 0, dh);
    clear_white(dh, 0, 0, dw, top);
    clear_white(dh, 0, bottom, dw, dh);
    clear_white(dh, 0, top, std::clamp(x0, 0, dw), bottom);
    clear_white(dh, std::clamp(x1, 0, dw), top, dw, bottom);
    glDisable(GL_SCISSOR_TEST);

    // The texture's first row is the layer's top; the drawable's is its
    // bottom. Flipping in the blit also keeps llvmpipe on its fast copy.
    g_fb.bind(GL_READ_FRAMEBUFFER, m_fbo);
    g_fb.blit(0, 0, m_texture_w, m_texture_h, x0, dh - y0, x1, dh - y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_fb.bind(GL_READ_FRAMEBUFFER, 0);
}

void GlView::draw_quad(int dw, int dh, int x0, int y0, int x1, int y1)
{
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    // The view holds no 3D objects; the screen-projected layer is drawn in
    // device pixels, y downwards, so that texels land on whole pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, dw, dh, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Premultiplied pixels: the opacity scales all four channels.
    const float a = std::clamp(m_frame.opacity, 0.0f, 1.0f);
    glColor4f(a, a, a, a);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(float(x0), float(y0));
    glTexCoord2f(1, 0);
    glVertex2f(float(x1), float(y0));
    glTexCoord2f(1, 1);
    glVertex2f(float(x1), float(y1));
    glTexCoord2f(0, 1);
    glVertex2f(float(x0), float(y1));
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void GlView::exposed()
{
    if (!m_context) {
        SdlWindow::exposed();
        return;
    }
    if (m_texture_w == 0)
        return;
    SDL_GL_MakeCurrent(handle(), m_context);
    draw();
    SDL_GL_SwapWindow(handle());
}

cairo_surface_t* GlView::read_back()
{
    if (!m_context || m_texture_w == 0)
        return nullptr;
    SDL_GL_MakeCurrent(handle(), m_context);
    draw();
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(handle(), &dw, &dh);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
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
