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

    // Draws `layer` (ARGB32, premultiplied, in device pixels) with its
    // top-left at `origin` (logical px).
    void present_layer(cairo_surface_t* layer, PointF origin) override;
    // A 3D window shows no raster frames.
    void present(cairo_surface_t*, std::span<const RectF>) override { }
    void exposed() override;

    // Draws the last layer again into the back buffer, without swapping,
    // and reads it: a drawable-sized ARGB32 image the caller destroys. Null
    // before anything was presented, or without GL.
    cairo_surface_t* read_back();

    // GL is up; false before the first showing, or when it failed and the
    // view fell back to composing in software (gl_error() says why).
    bool has_gl() const { return m_context != nullptr; }
    const std::string& gl_error() const { return m_gl_error; }

protected:
    bool ensure_window() override;
    int presented_width() override;

private:
    bool create_context();
    void release_context();
    void upload(cairo_surface_t* layer);
    void draw();

    void* m_context = nullptr; // SDL_GLContext
    unsigned m_texture = 0;
    int m_texture_w = 0;
    int m_texture_h = 0;
    PointF m_origin;
    bool m_gl_failed = false;
    std::string m_gl_error;
};

}
