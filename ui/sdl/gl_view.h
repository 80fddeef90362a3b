// The 3D window: an OpenGL view whose only content is one screen-projected
// 2D layer, painted at the window's pixel density and drawn pixel for pixel
// over a white clear.
#pragma once

#include "ui/sdl/sdl_window.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ui::sdl {

// The largest drawable, in device pixels, whose layer one texture holds and
// one viewport covers, from what `get_integers` (glGetIntegerv) says of
// GL_MAX_TEXTURE_SIZE and GL_MAX_VIEWPORT_DIMS; nullopt when GL reports no
// usable limit.
std::optional<std::pair<int, int>> gl_drawable_limit(const std::function<void(unsigned, int*)>& get_integers);

class GlView final : public SdlWindow {
public:
    // Nothing of GL is loaded here: Mesa's GL costs about 90 MB, so the
    // window and its context come with the first showing or presenting.
    explicit GlView(const WindowOptions&, float system_scale = 1);
    ~GlView() override;

    void present_layer(cairo_surface_t* layer, const LayerFrame&) override;
    // A 3D window shows no raster frames.
    void present(cairo_surface_t*, std::span<const RectF>) override { }
    void exposed() override;
    void size_changed(int width, int height) override;
    void destroyed_from_outside() override;

    // Draws the last layer again into the back buffer, without swapping,
    // and reads it: a drawable-sized ARGB32 image the caller destroys. Null
    // before anything was presented, or without GL.
    cairo_surface_t* read_back();

    // GL is up; false before the first showing, or when it failed and the
    // view fell back to composing in software (gl_error() says why).
    bool has_gl() const { return m_context != nullptr; }
    const std::string& gl_error() const { return m_gl_error; }
    // The layer goes to the screen as a framebuffer blit rather than a
    // textured quad (false before GL is up, or without framebuffer objects).
    bool blits() const { return m_fbo != 0; }

protected:
    bool ensure_window() override;
    cairo_surface_t* current_picture() override;
    int presented_width() override;

private:
    // On X11 the drawable is a child window of the program's own size
    // (x11_gl_child); elsewhere the window itself.
    void create_drawable();
    void release_drawable();
    SDL_Window* drawable() const { return m_child ? m_child : handle(); }
    void drawable_size(int& width, int& height);
    // The child at the client size held to the limit.
    void fit_child(int width, int height);
    bool create_context();
    // GL could not be had: says why once and drops the GL window.
    void fall_back(const std::string& why);
    void release_context();
    void upload(cairo_surface_t* layer, std::span<const RectF> damage);
    void draw();
    // False when the window is past its limit (the frame is dropped) or GL
    // cannot be made current.
    bool make_current();
    // Draws and shows the last layer, unless the window is past its limit.
    void draw_and_swap();
    // The client area on the drawable, top-down: all of it in a window.
    struct Client {
        int x0, y0, x1, y1;
    };
    void blit_layer(int dh, const Client&, int x0, int y0, int x1, int y1);
    void draw_quad(int dw, int dh, const Client&, int x0, int y0, int x1, int y1);

    SDL_Window* m_child = nullptr;
    int m_child_w = 0;
    int m_child_h = 0;
    void* m_context = nullptr; // SDL_GLContext
    unsigned m_texture = 0;
    unsigned m_fbo = 0;
    int m_texture_w = 0;
    int m_texture_h = 0;
    LayerFrame m_frame; // the last one presented; its damage is not kept
    bool m_has_layer = false;
    bool m_gl_failed = false;
    // Without a child: the window was past its limit, Mesa may hold
    // buffers of that size, so the next frame makes the context anew.
    bool m_drawable_suspect = false;
    std::string m_gl_error;
};

}
