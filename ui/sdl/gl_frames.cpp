// Raster frames through GL.
//
// Supports:
// - a compatibility context of its own per window, no depth buffer, no
//   alpha in the window's buffer, no vsync (the game's timer paces frames)
// - the frame in a texture (unsized RGBA, BGRA data: no per-pixel swizzle),
//   re-made only when the frame's size changes; damaged rectangles uploaded
//   alone, with the stride as the row length
// - one glBlitFramebuffer from a framebuffer object holding the texture,
//   flipped in Y: under Mesa's software rasteriser about a tenth of what a
//   textured quad costs (SDL's renderer draws one)
// - a frame smaller than the window (a resize on the way): the rest white
#include "ui/sdl/gl_frames.h"

#include "ui/sdl/gl_calls.h"

#include <algorithm>
#include <utility>

namespace ui::sdl {

// The GL 1.1 calls the frames make; the framebuffer calls besides.
#define SKL_FRAMES_GL_CALLS(X) \
    X(glGetString) \
    X(glDisable) \
    X(glGenTextures) \
    X(glDeleteTextures) \
    X(glBindTexture) \
    X(glTexParameteri) \
    X(glPixelStorei) \
    X(glTexImage2D) \
    X(glTexSubImage2D) \
    X(glViewport) \
    X(glClearColor) \
    X(glClear)

struct GlFrames::Api {
    SKL_FRAMES_GL_CALLS(SKL_GL_DECLARE_CORE)
    SKL_GL_FRAMEBUFFER_CALLS(SKL_GL_DECLARE_EXT)

    // With the context current; false without the framebuffer blit.
    bool load()
    {
        bool all = true;
#define SKL_LOAD(name) all = load_gl_call(name, #name) && all;
#define SKL_LOAD_EXT(type, name) SKL_LOAD(name)
        SKL_FRAMES_GL_CALLS(SKL_LOAD)
        SKL_GL_FRAMEBUFFER_CALLS(SKL_LOAD_EXT)
#undef SKL_LOAD_EXT
#undef SKL_LOAD
        return all && has_framebuffers(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    }
};

void GlFrames::request_attributes()
{
    // On this path GL is first loaded at the first window, before any 3D
    // view.
    prefer_one_rasteriser_thread();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

std::unique_ptr<GlFrames> GlFrames::create(SDL_Window* window, std::string* error)
{
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    auto api = std::make_unique<Api>();
    if (!api->load()) {
        if (error)
            *error = "the GL driver has no framebuffer blit";
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    return std::unique_ptr<GlFrames>(new GlFrames(window, context, std::move(api)));
}

GlFrames::GlFrames(SDL_Window* window, SDL_GLContext context, std::unique_ptr<Api> api)
    : m_window(window)
    , m_context(context)
    , m_gl(std::move(api))
{
    m_gl->glDisable(GL_DITHER);
    m_gl->glGenTextures(1, &m_texture);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    m_gl->glGenFramebuffers(1, &m_framebuffer);
}

GlFrames::~GlFrames()
{
    SDL_GL_MakeCurrent(m_window, m_context);
    m_gl->glDeleteFramebuffers(1, &m_framebuffer);
    m_gl->glDeleteTextures(1, &m_texture);
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
}

void GlFrames::present(const unsigned char* data, int stride, int width, int height,
    std::span<const SDL_Rect> rects, bool whole)
{
    SDL_GL_MakeCurrent(m_window, m_context);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    if (width != m_width || height != m_height) {
        // A new texture is attached afresh; what it held is gone anyway.
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
        m_width = width;
        m_height = height;
        m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        m_gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    } else if (whole) {
        m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, data);
    } else {
        for (const SDL_Rect& r : rects) {
            m_gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.x);
            m_gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, r.y);
            m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE, data);
        }
        m_gl->glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        m_gl->glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    show();
}

bool GlFrames::redraw()
{
    if (m_width == 0)
        return false;
    SDL_GL_MakeCurrent(m_window, m_context);
    show();
    return true;
}

void GlFrames::place(int x, int y, uint32_t around_argb)
{
    m_x = x;
    m_y = y;
    m_around = around_argb;
}

void GlFrames::show()
{
    int dw = 0;
    int dh = 0;
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (m_gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return;
    const int x = std::clamp(m_x, 0, dw);
    const int y = std::clamp(m_y, 0, dh);
    const int w = std::min(m_width, dw - x);
    const int h = std::min(m_height, dh - y);
    if (x > 0 || y > 0 || w < dw || h < dh) {
        m_gl->glViewport(0, 0, dw, dh);
        m_gl->glClearColor((m_around >> 16 & 0xFF) / 255.0f, (m_around >> 8 & 0xFF) / 255.0f, (m_around & 0xFF) / 255.0f, 1);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    // The texture's first row is the frame's top one; GL's rows run upwards.
    m_gl->glBlitFramebuffer(0, 0, w, h, x, dh - y, x + w, dh - y - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(m_window);
}

}
