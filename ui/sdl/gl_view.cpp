// The OpenGL 3D view.
//
// Supports:
// - a legacy (compatibility) context with a depth buffer, no multisampling,
//   no vsync, made on the first showing or presenting, not at start-up;
//   Mesa's software rasteriser on one thread
// - clearing to white, then the layer as a screen-aligned quad under a pixel
//   projection (one layer pixel on one device pixel), depth test off, at
//   opacity 1 with premultiplied blending
// - the layer as a GL_BGRA texture with GL_NEAREST filters and no mipmaps,
//   re-created only when its size changes
// - reading the presented picture back, for tests
// - without GL (no GLX, no driver): the same picture composed in software
#include "ui/sdl/gl_view.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ui::sdl {

namespace {

// Mesa's software rasteriser spreads a frame over one thread per core; for
// one 384x567 quad the hand-offs cost more than they save (about 5 ms of CPU
// a frame against 2 ms on one thread). A value the user set stays.
void prefer_one_rasteriser_thread() { setenv("LP_NUM_THREADS", "1", 0); }

void request_gl_attributes()
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

}

GlView::GlView(const WindowOptions& options, float system_scale)
    : SdlWindow(options, system_scale, Creation::Deferred)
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
    m_context = SDL_GL_CreateContext(handle());
    if (!m_context)
        return false;
    // Presenting must never wait for the display's refresh: the game's own
    // timer paces the frames.
    SDL_GL_SetSwapInterval(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return true;
}

void GlView::release_context()
{
    if (!m_context)
        return;
    SDL_GL_MakeCurrent(handle(), m_context);
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_texture_w = 0;
    m_texture_h = 0;
    SDL_GL_MakeCurrent(handle(), nullptr);
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
}

void GlView::present_layer(cairo_surface_t* layer, PointF origin)
{
    if (!layer || !ensure_window())
        return;
    if (!m_context) {
        SdlWindow::present_layer(layer, origin);
        return;
    }
    SDL_GL_MakeCurrent(handle(), m_context);
    upload(layer);
    m_origin = origin;
    draw();
    SDL_GL_SwapWindow(handle());
}

void GlView::upload(cairo_surface_t* layer)
{
    cairo_surface_flush(layer);
    const int w = cairo_image_surface_get_width(layer);
    const int h = cairo_image_surface_get_height(layer);
    const void* data = cairo_image_surface_get_data(layer);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, cairo_image_surface_get_stride(layer) / 4);
    if (w != m_texture_w || h != m_texture_h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
        m_texture_w = w;
        m_texture_h = h;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, data);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlView::draw()
{
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(handle(), &dw, &dh);
    glViewport(0, 0, dw, dh);
    glClearColor(1, 1, 1, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_texture_w == 0)
        return;

    // The view holds no 3D objects; the screen-projected layer is drawn in
    // device pixels, y downwards, so that texels land on whole pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, dw, dh, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The layer is painted at the window's density: a texel on a device pixel.
    const float ratio = pixel_ratio();
    const float x0 = std::round(m_origin.x * ratio);
    const float y0 = std::round(m_origin.y * ratio);
    const float x1 = x0 + float(m_texture_w);
    const float y1 = y0 + float(m_texture_h);

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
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
