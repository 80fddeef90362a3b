// The 3D window: an OpenGL view whose only content is one screen-projected
// 2D layer, painted at the window's pixel density and drawn pixel for pixel
// over a white clear.
#pragma once

#include "ui/sdl/sdl_window.h"

#include <string>

namespace ui::sdl {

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
    bool create_context();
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

    void* m_context = nullptr; // SDL_GLContext
    unsigned m_texture = 0;
    unsigned m_fbo = 0;
    int m_texture_w = 0;
    int m_texture_h = 0;
    LayerFrame m_frame; // the last one presented; its damage is not kept
    bool m_has_layer = false;
    bool m_gl_failed = false;
    // The window was past its limit: Mesa may hold buffers of that size,
    // so the next frame makes the context anew.
    bool m_drawable_suspect = false;
    std::string m_gl_error;
};

}
